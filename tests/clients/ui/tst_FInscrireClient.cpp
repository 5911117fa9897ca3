// The registration window offscreen on a copy of the demo database: typed like a user would, then
// "INSCRIRE CLIENT" against the local sandbox; the pickers and the client search on the same data.
#include "base/Clock.h"
#include "base/UStdDate.h"
#include "base/ui/UScreenshot.h"
#include "clients/ui/FAideClient.h"
#include "clients/ui/FAjoutCommune.h"
#include "clients/ui/FInscrireClient.h"
#include "clients/ui/FSAPSelCommuneNaiss.h"
#include "clients/ui/FSAPSelPaysNaiss.h"
#include "data/MBaseFactDev.h"
#include "sandbox/Sandbox.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"
#include "urssaf/Echange.h"
#include "urssaf/UClasses.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velora;
using namespace Qt::StringLiterals;

class TestFInscrireClient : public QObject
{
    Q_OBJECT

    sandbox::Sandbox m_sandbox;
    // Requests go to the local sandbox through its baseUrl, passed to the URSSAF context in init.
    std::unique_ptr<HttpClient> m_http = makeCurlHttpClient();
    // Fixed at 20 March 2024 14:30, so "tomorrow" in naissanceHorsLimites is 21/03/2024 and its
    // two-digit year 70 reads as 2070.
    FixedClock m_clock{QDateTime(QDate(2024, 3, 20), QTime(14, 30))};
    // Recreated in each init, so each test gets its own copy of the demo database, its own shared
    // folder and its own default screenshot folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Records every message shown, read back through texts, errors and shown, and hands out the
    // answers queued in answers.
    std::unique_ptr<test::ScriptedPort> m_ui;
    std::unique_ptr<TMdBaseFactDev> m_data;
    // Built from *m_data, *m_ui and m_clock, so it must be destroyed before them, as cleanup does.
    std::unique_ptr<UrssafContext> m_urssaf;

    // Pictures go to VELORA_SCREENSHOT_DIR when set, else to the test's folder.
    void photo(QWidget *w, const QString &name)
    {
        // Without the variable, pictures land in the temporary folder, which goes away when the
        // next init replaces m_dir.
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR", m_dir->path());
        // A failed QVERIFY inside a helper only returns from photo, so the calling test goes on
        // with its later checks.
        QVERIFY(ui::saveScreenshot(w, dir + u"/"_s + name + u".png"_s));
    }
    static void taper(QWidget *w, const QString &text)
    {
        // Taking the focus first makes the previous field lose it and run its exit checks; typing
        // an empty string is used just for that.
        w->setFocus();
        QTest::keyClicks(w, text);
    }
    // A missing control stops the whole run with qFatal instead of failing one test, since the
    // pointer would be dereferenced right after.
    template <class T> static T *c(QWidget *w, const char *name)
    {
        T *found = w->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("control %s missing", name);
        return found;
    }

private slots:
    // Started once for all tests; each init only resets it.
    void initTestCase() { m_sandbox.start(); }
    void init()
    {
        m_sandbox.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = std::make_unique<test::ScriptedPort>();
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), *m_ui, m_clock);
        // Gives every SERV_PERS row a client id and secret before the URSSAF context is built from
        // the data.
        m_data->db().execute(u"UPDATE SERV_PERS SET CLIENT_ID = 'id', CLIENT_SECRET = 'secret'"_s);
        m_urssaf = std::make_unique<UrssafContext>(contexteUrssaf(
            *m_http, m_sandbox.baseUrl(), m_dir->filePath(u"partage"_s), *m_ui, *m_data, m_clock));
    }
    // Reset in the reverse of construction, because the context holds on to the data; the port and
    // folder are replaced at the next init.
    void cleanup()
    {
        m_urssaf.reset();
        m_data.reset();
    }

    // Walks through one whole registration: defaults, date masking and checks, upper-casing, the
    // paste block, the street-type check, the postal-code lookup, a refused save, then an accepted
    // one checked in the SAP row and in the sandbox request.
    void inscrireUnClient()
    {
        TFrmInscrireClient w(*m_data, *m_urssaf, u"Loïc Santoni"_s, u"CL00010"_s);
        w.show();
        // The window must be active, because the hasFocus checks below only hold for the active
        // window when run offscreen.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(c<QLabel>(&w, "LblCliCode")->text(), u"CL00010"_s);
        QCOMPARE(c<QLineEdit>(&w, "EdSAPPaysNaiss")->text(), u"FRANCE"_s);
        // With a single commune for the postal code, EdVille is filled instead and this list stays
        // hidden.
        QVERIFY(!c<QComboBox>(&w, "EdListVille")->isVisible());

        c<QRadioButton>(&w, "RbCliCiv1")->click();
        taper(c<QLineEdit>(&w, "EdSAPNomNaiss"), u"SANTONI"_s);
        taper(c<QLineEdit>(&w, "EdSAPNomUsage"), u"SANTONI"_s);
        taper(c<QLineEdit>(&w, "EdSAPPrenoms"), u"Loic"_s);
        // The separators come by themselves; a wrong date keeps the focus with its mark.
        QLineEdit *date = c<QLineEdit>(&w, "EdSAPDateNaiss");
        // "3513" becomes 35/13, an impossible day and month, which is kept as typed for the check
        // to refuse.
        taper(date, u"3513"_s);
        QCOMPARE(date->text(), u"35/13"_s);
        // Typing nothing only moves the focus out of the date, which runs its check.
        taper(c<QLineEdit>(&w, "EdSAPCommuneNaiss"), QString());
        QVERIFY(date->hasFocus());
        QVERIFY(c<QLabel>(&w, "LblErreurDate")->isVisible());
        // Balloons are recorded with the field's object name before the message.
        QVERIFY(m_ui->texts(u"balloon"_s).contains(u"EdSAPDateNaiss: Date saisie incorrecte"_s));
        date->clear();
        // Read day first: 03/09/1968 is stored as 3 September 1968.
        taper(date, u"03091968"_s);
        QCOMPARE(date->text(), u"03/09/1968"_s);
        // Typed as people type it: lower case, a mobile number in pairs.
        taper(c<QLineEdit>(&w, "EdSAPCommuneNaiss"), u"paris"_s);
        QVERIFY(!c<QLabel>(&w, "LblErreurDate")->isVisible());
        taper(c<QLineEdit>(&w, "EdSAPTelPort"), u"06 11 22 33 44"_s);
        // Read only after leaving the field, since the upper-casing happens then.
        QCOMPARE(c<QLineEdit>(&w, "EdSAPCommuneNaiss")->text(), u"PARIS"_s);
        taper(c<QLineEdit>(&w, "EdSAPMail"), u"loic.santoni@orange.fr"_s);
        // The confirmation cannot be pasted.
        QLineEdit *confirmer = c<QLineEdit>(&w, "EdConfirmerMail");
        QApplication::clipboard()->setText(u"loic.santoni@orange.fr"_s);
        confirmer->setFocus();
        // The paste shortcut leaves the confirmation empty, so it has to be typed.
        QTest::keySequence(confirmer, QKeySequence::Paste);
        QCOMPARE(confirmer->text(), QString());
        taper(confirmer, u"loic.santoni@orange.fr"_s);
        taper(c<QLineEdit>(&w, "EdSAPNumVoie"), u"12"_s);
        // A street type absent from its list keeps the focus.
        QComboBox *type = c<QComboBox>(&w, "EdSAPTypeVoie");
        // "XX" is not one of the list's entries; leaving for the street name raises the balloon.
        taper(type->lineEdit(), u"XX"_s);
        taper(c<QLineEdit>(&w, "EdSAPLibelleVoie"), u"de Paris"_s);
        QCOMPARE(m_ui->texts(u"balloon"_s).last(), u"EdSAPTypeVoie: Valeur non présente dans la liste"_s);
        QVERIFY(type->hasFocus());
        type->lineEdit()->clear();
        taper(type->lineEdit(), u"AV"_s);
        // Leaving the combo with a known type clears the refusal, so no new balloon appears.
        c<QLineEdit>(&w, "EdSAPLibelleVoie")->setFocus();
        // One commune for the postal code: filled on leaving the field.
        taper(c<QLineEdit>(&w, "EdCodePostal"), u"94300"_s);
        // Leaving the postal code runs the lookup: 94300 has one commune, so VINCENNES is filled
        // in.
        c<QLineEdit>(&w, "EdSAPIBAN")->setFocus();
        QCOMPARE(c<QLineEdit>(&w, "EdVille")->text(), u"VINCENNES"_s);
        // The spaces are dropped in the request body, which is checked as
        // FR7630006000011234567890189.
        taper(c<QLineEdit>(&w, "EdSAPIBAN"), u"FR76 3000 6000 0112 3456 7890 189"_s);
        taper(c<QLineEdit>(&w, "EdSAPBIC"), u"BNPAFRPP"_s);
        photo(&w, u"inscription-client"_s);

        // The holder is missing: refused with its message, the focus on it.
        w.ActSauvegarder()->trigger();
        QCOMPARE(m_ui->errors(), QStringList{inscription::TitulaireObligatoire.toString()});
        // Cleared so that the next errors() check sees only the second save.
        m_ui->shown.clear();
        QVERIFY(c<QLineEdit>(&w, "EdSAPTitulaire")->hasFocus());
        QVERIFY(w.isVisible());

        taper(c<QLineEdit>(&w, "EdSAPTitulaire"), u"Loic Santoni"_s);
        // Street type and letter picked last and saved at once, the focus still in a list.
        type->setFocus();
        type->setCurrentIndex(type->findText(u"BD"_s));
        QComboBox *lettre = c<QComboBox>(&w, "EdSAPLettreVoie");
        lettre->setCurrentIndex(lettre->findText(u"B"_s));
        QVERIFY(type->hasFocus());
        w.ActSauvegarder()->trigger();
        QCOMPARE(m_ui->errors(), QStringList());
        // The dialog closes as accepted only when the save went through.
        QCOMPARE(w.result(), int(QDialog::Accepted));
        const auto sap = m_data->QrCliSAP(u"CL00010"_s);
        QVERIFY(sap);
        // The id comes back from the sandbox and is stored with the row.
        QVERIFY(!sap->text(u"ID_CLIENT_URSSAF"_s).trimmed().isEmpty());
        QCOMPARE(sap->date(u"DATENAISSANCE"_s), QDate(1968, 9, 3));
        // Code of PARIS as typed in the birth commune field.
        QCOMPARE(sap->text(u"CODECOMMUNENAISSANCE"_s).trimmed(), u"056"_s);
        QCOMPARE(sap->text(u"CODETYPEVOIE"_s).trimmed(), u"BD"_s);
        QCOMPARE(sap->text(u"LETTREVOIE"_s).trimmed(), u"B"_s);
        // Typed as "06 11 22 33 44", stored without spaces.
        QCOMPARE(sap->text(u"TELEPHONEPORTABLE"_s), u"0611223344"_s);
        // The last request the sandbox received is the registration just sent.
        const QJsonObject sent = QJsonDocument::fromJson(m_sandbox.received().back().body).object();
        QCOMPARE(sent.value(u"coordonneeBancaire"_s).toObject().value(u"iban"_s).toString(),
                 u"FR7630006000011234567890189"_s);
        QCOMPARE(sent.value(u"adressePostale"_s).toObject().value(u"codeTypeVoie"_s).toString(), u"BD"_s);
    }

    // Birth dates the form must refuse; parLeChamp tells whether the date field refuses it itself
    // or only the save does.
    void naissanceHorsLimites_data()
    {
        QTest::addColumn<QString>("frappe");
        QTest::addColumn<QString>("affiche");
        QTest::addColumn<bool>("parLeChamp"); // refused as the field is left, before any save
        QTest::newRow("tomorrow") << "21032024"
                                  << "21/03/2024" << false;
        // Two-digit years as every date field reads them: 70 is 2070 in 2024.
        QTest::newRow("two-digit year") << "010170"
                                        << "01/01/2070" << false;
        // Outside the years the database holds: every date field refuses it.
        QTest::newRow("before 1900") << "31121899"
                                     << "31/12/1899" << true;
    }

    void naissanceHorsLimites()
    {
        QFETCH(QString, frappe);
        QFETCH(QString, affiche);
        QFETCH(bool, parLeChamp);
        TFrmInscrireClient w(*m_data, *m_urssaf, u"Loïc Santoni"_s, u"CL00010"_s);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        c<QRadioButton>(&w, "RbCliCiv1")->click();
        taper(c<QLineEdit>(&w, "EdSAPNomNaiss"), u"SANTONI"_s);
        taper(c<QLineEdit>(&w, "EdSAPNomUsage"), u"SANTONI"_s);
        taper(c<QLineEdit>(&w, "EdSAPPrenoms"), u"Loic"_s);
        QLineEdit *date = c<QLineEdit>(&w, "EdSAPDateNaiss");
        taper(date, frappe);
        // Leaving the date runs its check before the save.
        c<QLineEdit>(&w, "EdSAPTelPort")->setFocus();
        QCOMPARE(date->text(), affiche);
        // Refused by the field: a balloon, the focus kept, and no SAP row for the client.
        if (parLeChamp) {
            QVERIFY(std::any_of(m_ui->shown.begin(), m_ui->shown.end(), [](const auto &m) {
                return m.kind == u"balloon"_s && m.text.contains(TexteDateSaisieIncorrecte);
            }));
            QVERIFY(date->hasFocus());
            QVERIFY(!m_data->QrCliSAP(u"CL00010"_s));
            return;
        }
        // Accepted by the field but refused at save, with its own message and the focus sent back
        // to the date.
        w.ActSauvegarder()->trigger();
        QCOMPARE(m_ui->errors(), QStringList{inscription::DateNaissanceHorsLimites.toString()});
        QVERIFY(date->hasFocus());
        QVERIFY(!m_data->QrCliSAP(u"CL00010"_s));
    }

    // A foreign birth country disables the commune field and records the country's code in the
    // form.
    void paysSansCommune()
    {
        TFrmInscrireClient w(*m_data, *m_urssaf, u"Loïc Santoni"_s, u"CL00010"_s);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit *pays = c<QLineEdit>(&w, "EdSAPPaysNaiss");
        // Selecting everything first makes the typing replace the default FRANCE.
        pays->selectAll();
        taper(pays, u"ALLEMAGNE"_s);
        taper(c<QLineEdit>(&w, "EdSAPTelPort"), QString());
        QVERIFY(!c<QLineEdit>(&w, "EdSAPCommuneNaiss")->isEnabled());
        QCOMPARE(c<QLabel>(&w, "LblCommuneNaiss")->text(), u"Commune de naissance"_s);
        QCOMPARE(w.md().texte(u"CODEPAYSNAISSANCE"_s), u"99109"_s);
    }

    // A second SAINT-DENIS makes the name match more than one commune, so the user has to choose
    // in the picker.
    void communeHomonymeChoisieDansLaListe()
    {
        m_data->db().execute(
            u"INSERT INTO SAP_COMMUNE (CODE, LIBELLE_COMMUNE, CODE_COMMUNE, CODE_DEPARTEMENT, "
            u"CODE_POSTAL, REFERENTIEL) VALUES ('97411', 'SAINT-DENIS', '411', '974', '97400', 'T')"_s);
        TFrmInscrireClient w(*m_data, *m_urssaf, u"Loïc Santoni"_s, u"CL00010"_s);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));

        // The picker opens searched on the typed name; the user takes the Réunion one.
        QString filtre;
        // Queued with no delay, it runs inside the picker's modal loop once the picker is the
        // active modal widget; with no picker, filtre stays empty and the check on it fails.
        QTimer::singleShot(0, this, [&] {
            auto *picker = qobject_cast<TFrmSAPSelCommuneNaiss *>(QApplication::activeModalWidget());
            if (!picker)
                return;
            filtre = picker->EdRechCommune()->text();
            // Column 1 holds the commune code; the row with 97411 is made current through its
            // column 0 index.
            for (int r = 0; r < picker->model()->rowCount(); ++r)
                if (picker->model()->index(r, 1).data().toString() == u"97411"_s)
                    picker->DbgListe()->setCurrentIndex(picker->model()->index(r, 0));
            picker->ActValider()->trigger();
        });
        taper(c<QLineEdit>(&w, "EdSAPCommuneNaiss"), u"Saint-Denis"_s);
        c<QLineEdit>(&w, "EdSAPTelPort")->setFocus();
        // The search is filled with the typed name, upper-cased.
        QCOMPARE(filtre, u"SAINT-DENIS"_s);
        QCOMPARE(c<QLineEdit>(&w, "EdSAPCommuneNaiss")->text(), u"SAINT-DENIS"_s);
        // Both codes come from the chosen row, 411 in 974, not from the other commune of that
        // name.
        QCOMPARE(w.md().texte(u"CODECOMMUNENAISSANCE"_s), u"411"_s);
        QCOMPARE(w.md().texte(u"DEPARTEMENTNAISSANCE"_s), u"974"_s);
        QCOMPARE(m_ui->errors(), QStringList());
    }

    // The client search: registration state per row, the non-registered filter, and a name search.
    void rechercheClients()
    {
        TFrmAideClient w(m_data->db());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QAbstractItemModel *m = w.model();
        QVERIFY(m->rowCount() > 0);
        // CL00001 is registered: box ticked, row in green.
        QCOMPARE(m->index(0, 0).data().toString(), u"CL00001"_s);
        // Column 4 carries the registration as a check box.
        QCOMPARE(m->index(0, 4).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::darkGreen));
        photo(&w, u"selection-client"_s);
        // With the non-registered filter, every remaining row must be unchecked.
        w.RbNonInscrits()->click();
        for (int r = 0; r < m->rowCount(); ++r)
            QCOMPARE(m->index(r, 4).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        taper(w.EdRechRaisoc(), u"santoni"_s);
        // QTRY_COMPARE polls until the count matches or times out.
        QTRY_COMPARE(m->rowCount(), 1); // after the pause that follows typing
        QCOMPARE(m->index(0, 0).data().toString(), u"CL00010"_s);
    }

    void pickersEtCreation()
    {
        TFrmSAPSelCommuneNaiss communes(m_data->db());
        communes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&communes));
        taper(communes.EdRechCommune(), u"PARIS"_s);
        QVERIFY(communes.model()->rowCount() > 0);
        // A commune is chosen as soon as the search has rows.
        QVERIFY(communes.communeChoisie());
        photo(&communes, u"selection-commune-naissance"_s);

        TFrmSAPSelPaysNaiss pays(m_data->db());
        pays.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pays));
        taper(pays.EdRechPays(), u"allem"_s);
        // "allem", in lower case and cut short, still matches exactly one country.
        QCOMPARE(pays.model()->rowCount(), 1);
        QCOMPARE(pays.paysChoisi()->cog, u"99109"_s);
        photo(&pays, u"selection-pays-naissance"_s);

        TFrmAjoutCommune creation(m_data->db(), *m_ui, nullptr);
        creation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&creation));
        taper(creation.EdCodeInsee(), u"2A990"_s);
        taper(creation.EdCodePostal(), u"20000"_s);
        taper(creation.EdSAPCommune(), u"AJACCIO BIS"_s);
        photo(&creation, u"creation-commune"_s);
        // The answer given to the question the save asks.
        m_ui->answers.enqueue(false);
        creation.ActSauvegarder()->trigger();
        QCOMPARE(m_ui->errors(), QStringList());
        const auto row = m_data->db().selectOne(
            u"SELECT CODE_DEPARTEMENT, CODE_COMMUNE FROM SAP_COMMUNE WHERE CODE = '2A990'"_s);
        QVERIFY(row);
        // The department is taken from the first two characters of the code, 2A990 giving 2A.
        QCOMPARE(row->text(u"CODE_DEPARTEMENT"_s).trimmed(), u"2A"_s);
    }
};

// QTEST_MAIN because the tests show widgets and need a QApplication.
QTEST_MAIN(TestFInscrireClient)
#include "tst_FInscrireClient.moc"
