#pragma once
// Stands for the Windows service control manager: each call answers from a script, and the time
// slept is counted instead of spent.

#include "app/ServiceFirebird.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace velora::test {

class FakeServices : public ApiServices
{
public:
    bool present = true;
    quint32 erreurOuverture = 0;
    quint32 erreurDemarrage = 0;
    quint32 erreurInterrogation = 0; // from the interrogation numbered `interrogationEnErreur` (1: the first)
    int interrogationEnErreur = 0;
    // The states the service goes through, one per query; the last one lasts, its check point
    // still growing. Written "state[/check point[/wait hint[/exit code]]]", e.g. "2/1/2000".
    QStringList statuts{QStringLiteral("4")};

    // What was called.
    QString machine, service;
    int ouvertures = 0, interrogations = 0, demarrages = 0, fermetures = 0;
    QList<int> sommeils;

    bool disponible() const override { return present; }
    quint32 ouvrir(const QString &m, const QString &s) override
    {
        ++ouvertures;
        machine = m;
        service = s;
        return erreurOuverture;
    }
    quint32 interroger(Statut &statut) override
    {
        ++interrogations;
        if (interrogationEnErreur && interrogations >= interrogationEnErreur)
            return erreurInterrogation;
        const int i = int(std::min<qsizetype>(interrogations - 1, statuts.size() - 1));
        const QStringList p = statuts.at(i).split(u'/');
        statut.etat = p.value(0).toUInt();
        statut.pointControle = p.value(1).toUInt() + quint32(interrogations - 1 - i);
        statut.delaiIndiqueMs = p.value(2).toUInt();
        statut.codeSortie = p.value(3).toUInt();
        return 0;
    }
    quint32 demarrer() override
    {
        ++demarrages;
        return erreurDemarrage;
    }
    void attendre(int ms) override { sommeils.append(ms); }
    void fermer() override { ++fermetures; }

    int attendu() const
    {
        int n = 0;
        for (int ms : sommeils)
            n += ms;
        return n;
    }
};

} // namespace velora::test
