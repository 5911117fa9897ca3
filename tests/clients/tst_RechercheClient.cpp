// The client search, the birth-place pickers' searches and the creation of a commune, on a copy of
// the demo database.
#include "base/Clock.h"
#include "clients/MAideClient.h"
#include "clients/MAjoutCommune.h"
#include "clients/MSelNaissance.h"
#include "data/MBaseFactDev.h"
#include "db/TextCodec.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace Qt::StringLiterals;

// Qt Test runs these slots in declaration order on one shared database, so rows added by a slot
// stay for every slot after it: tousLesClients counts its rows before ajouterClientsDifficiles
// adds the extra clients, and the commune slots leave or remove rows in SAP_COMMUNE for the ones
// that follow.
class TestRechercheClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so the directory exists before the database is opened in it and, since
    // members are destroyed in reverse order, outlives the database.
    std::unique_ptr<db::Database> m_db;

    // Reduces each row to code:flag, e.g. "CL00002:T", so expectations list one entry per address
    // row and a client with two addresses appears twice.
    static QStringList codes(const std::vector<LigneClient> &lignes)
    {
        QStringList result;
        for (const auto &l : lignes)
            result << l.code + u':' + l.inscrit;
        return result;
    }

    // Set by the first call of ajouterClientsDifficiles, so its inserts run once for the whole run
    // although each data row of the index tests calls it.
    bool m_difficiles = false;

    // Joins all five columns with '|' so a comparison catches a difference in name, postal code,
    // commune or flag, not only in codes and order.
    static QStringList texte(const std::vector<LigneClient> &lignes)
    {
        QStringList out;
        for (const LigneClient &l : lignes)
            out << QStringList{l.code, l.raisoc, l.cp, l.ville, l.inscrit}.join(u'|');
        return out;
    }

    // Calls lire(4) until it returns true, so the index is fully loaded before any lookup; a new
    // index is built on each call, from the rows present at that moment.
    std::shared_ptr<IndexClients> indexComplet()
    {
        auto index = std::make_shared<IndexClients>(*m_db);
        while (!index->lire(4))
            ;
        return index;
    }

    // Clients whose texts test the folding of case and accents, NULLs, empty texts and spaces.
    void ajouterClientsDifficiles()
    {
        // Only the first call inserts; the later ones return at once.
        if (m_difficiles)
            return;
        m_difficiles = true;
        QString tout; // every character of Windows-1252 from the space on
        // Bytes that decode to U+FFFD are left out, so tout holds the decoded characters in byte
        // order.
        for (int b = 0x20; b < 0x100; ++b)
            if (const QString c = db::decodeWin1252(QByteArray(1, char(b))); c != QChar(0xFFFD))
                tout += c;
        // Each entry is code, name, postal code, commune; QVariant() stores NULL and "" an empty
        // text. Rows differ by case and accents (ÉLODIE/élodie, STRASSE/straße), by leading or
        // trailing spaces (" 2A04", "Ajaccio ") and by NULLs, and the four slices left(60),
        // mid(60, 54), mid(114, 60) and mid(174) spread tout over names and communes, each
        // character once.
        const QList<QVariantList> clients{
            {"CL00120", "ÉLODIE ŒUVRE STRASSE", "42000", "SAINT-ÉTIENNE"},
            {"cl00121", "élodie œuvre straße", QVariant(), "l'haÿ-les-roses"},
            {"CL00122", QVariant(), "", QVariant()},
            {"CL00123", "", " 2A04", "Ajaccio "},
            {"éàÿœšç", "Qui? € Š š Ÿ", "2a004", "L'HAŸ"},
            {"ÀÉÈÊËÇ", tout.left(60), "ÿ", tout.mid(60, 54)},
            {"ÌÍÎÏÐÑ", tout.mid(114, 60), "Ò", tout.mid(174)},
        };
        // One transaction, so the client rows, their addresses and the registration row are all
        // stored together at commit().
        db::Transaction tr(*m_db);
        for (const QVariantList &c : clients) {
            // Every client gets one CLIENT row and one CLI_ADR row, NULLs included, so each one is
            // found by the join of clients to addresses.
            tr.execute(u"INSERT INTO CLIENT (CLI_CODE, CLI_RAISOC) VALUES (:C, :R)"_s,
                       {{"C", c[0]}, {"R", c[1]}});
            tr.execute(u"INSERT INTO CLI_ADR (CLI_CODE, CLI_CP, CLI_VILLE) VALUES (:C, :P, :V)"_s,
                       {{"C", c[0]}, {"P", c[2]}, {"V", c[3]}});
        }
        // Two addresses of one client, the second one empty.
        tr.execute(u"INSERT INTO CLI_ADR (CLI_CODE, CLI_CP, CLI_VILLE) VALUES ('CL00120', NULL, '')"_s);
        // A non-blank ID_CLIENT_URSSAF makes cl00121 registered ('T'), while CL00120, its
        // capitalised twin, has no CLI_SAP row and stays 'F'; the case tests therefore also check
        // the registration filter.
        tr.execute(
            u"INSERT INTO CLI_SAP (CLI_CODE, ID_CLIENT_URSSAF, CIVILITE, NOMNAISSANCE, PRENOMS, "
            u"DATENAISSANCE, CODEPAYSNAISSANCE, TELEPHONEPORTABLE, ADRESSEMAIL, LIBELLECOMMUNE, "
            u"CODECOMMUNE, CODEPOSTAL) VALUES ('cl00121', 'ID-121', 1, 'X', 'Y', '1970-01-01', '99100', "
            u"'0612345678', 'x@example.fr', 'Nantes', '44109', '44000')"_s);
        tr.commit();
    }

private slots:
    void initTestCase()
    {
        // Runs once before any slot; every later row and count depends on the demo data plus the
        // rows added here.
        m_db = db::Database::open(test::demoDatabase(m_dir));
        // A second address for one client, and a client without any.
        m_db->execute(u"INSERT INTO CLI_ADR (CLI_CODE, CLI_CP, CLI_VILLE) VALUES ('CL00010', '20090', "
                      u"'Ajaccio')"_s);
        // DURAND SA gives a name found whatever the case of the search text.
        m_db->execute(u"INSERT INTO CLIENT (CLI_CODE, CLI_RAISOC) VALUES ('CL00099', 'DURAND SA')"_s);
        m_db->execute(u"INSERT INTO CLI_ADR (CLI_CODE, CLI_CP, CLI_VILLE) VALUES ('CL00099', '92000', "
                      u"'Nanterre')"_s);
        // No CLI_ADR row: the search joins clients to addresses, so CL00098 never appears, as
        // tousLesClients checks.
        m_db->execute(u"INSERT INTO CLIENT (CLI_CODE, CLI_RAISOC) VALUES ('CL00098', 'SANS ADRESSE')"_s);
    }

    void clients_data()
    {
        QTest::addColumn<int>("inscription");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("raisoc");
        QTest::addColumn<QString>("cp");
        QTest::addColumn<QString>("ville");
        QTest::addColumn<QStringList>("attendu");

        // The enum values are stored as ints in the data table and cast back to
        // RechercheClient::Inscription in clients().
        const int tous = RechercheClient::Tous, oui = RechercheClient::Inscrits,
                  non = RechercheClient::NonInscrits;
        // Same postal filter as the next row: of CL00002 and CL00009, Inscrits keeps only the 'T'
        // row.
        QTest::newRow("registered") << oui << ""
                                    << ""
                                    << "94"
                                    << "" << QStringList{"CL00002:T"};
        QTest::newRow("all of the postal code") << tous << ""
                                                << ""
                                                << "94"
                                                << "" << QStringList{"CL00002:T", "CL00009:F"};
        // "cl0000" is matched upper-cased as CL0000, which fits CL00001 to CL00009; NonInscrits
        // then keeps only CL00008 and CL00009.
        QTest::newRow("record without identifier is not registered")
            << non << "cl0000"
            << ""
            << ""
            << "" << QStringList{"CL00008:F", "CL00009:F"};
        // "l0001" fits CL00010 to CL00012; CL00010 comes twice because initTestCase gave it a
        // second address.
        QTest::newRow("code in capitals")
            << tous << "l0001"
            << ""
            << ""
            << "" << QStringList{"CL00010:F", "CL00010:F", "CL00011:F", "CL00012:F"};
        QTest::newRow("company name any case") << tous << ""
                                               << "durand"
                                               << ""
                                               << "" << QStringList{"CL00099:F"};
        // The apostrophe reaches the query as a bound parameter, not as SQL text.
        QTest::newRow("apostrophe in the name") << tous << ""
                                                << "o'neil"
                                                << ""
                                                << "" << QStringList{"CL00002:T"};
        QTest::newRow("apostrophe in the commune") << tous << ""
                                                   << ""
                                                   << ""
                                                   << "L'Isle" << QStringList{"CL00008:F"};
        QTest::newRow("accented commune any case") << tous << ""
                                                   << ""
                                                   << ""
                                                   << "HAŸ" << QStringList{"CL00002:T"};
        // The filters are combined with AND: both address rows of CL00010 fit code "10", postal
        // code "20" and commune "ajac", and no other row does.
        QTest::newRow("all conditions") << tous << "10"
                                        << ""
                                        << "20"
                                        << "ajac" << QStringList{"CL00010:F", "CL00010:F"};
        QTest::newRow("nothing") << tous << ""
                                 << ""
                                 << ""
                                 << "Lille" << QStringList{};
    }

    void clients()
    {
        QFETCH(int, inscription);
        QFETCH(QString, client);
        QFETCH(QString, raisoc);
        QFETCH(QString, cp);
        QFETCH(QString, ville);
        QFETCH(QStringList, attendu);
        // An empty field puts no condition on its column.
        RechercheClient r{RechercheClient::Inscription(inscription), client, raisoc, cp, ville};
        QCOMPARE(codes(RechercheClients(*m_db, r)), attendu);
    }

    void tousLesClients()
    {
        // A default RechercheClient filters nothing: every client-address row comes back.
        const auto lignes = RechercheClients(*m_db, {});
        QStringList all = codes(lignes);
        QVERIFY(!all.contains(u"CL00098:F"_s));
        // One line per address, not per client.
        QCOMPARE(all.count(u"CL00010:F"_s), 2);
        QVERIFY(std::is_sorted(lignes.begin(), lignes.end(),
                               [](const LigneClient &a, const LigneClient &b) { return a.code < b.code; }));
        // 14 lines from the demo and the rows of initTestCase, counted before the slots that add
        // clients.
        QCOMPARE(lignes.size(), size_t(14));
    }

    // The search as it was first written (a derived table with EXISTS): the rows, their order and
    // their pages must stay the same for every filter.
    void memesLignesQueLaRequeteDerivee_data()
    {
        QTest::addColumn<int>("inscription");
        QTest::addColumn<QStringList>("champs"); // client, raisoc, cp, ville
        const int tous = RechercheClient::Tous, oui = RechercheClient::Inscrits,
                  non = RechercheClient::NonInscrits;
        // Each of the six filter sets runs under all three registration settings, 18 rows, named
        // by the int value and a label, e.g. "0 code" when Tous is 0.
        for (int inscription : {tous, oui, non}) {
            const QString nom = QString::number(inscription);
            QTest::newRow(qPrintable(nom + " nothing")) << inscription << QStringList{"", "", "", ""};
            QTest::newRow(qPrintable(nom + " code")) << inscription << QStringList{"cl0001", "", "", ""};
            QTest::newRow(qPrintable(nom + " name")) << inscription << QStringList{"", "a", "", ""};
            QTest::newRow(qPrintable(nom + " postal code")) << inscription << QStringList{"", "", "4", ""};
            QTest::newRow(qPrintable(nom + " commune")) << inscription << QStringList{"", "", "", "e"};
            QTest::newRow(qPrintable(nom + " all")) << inscription << QStringList{"0", "e", "0", "a"};
        }
    }

    void memesLignesQueLaRequeteDerivee()
    {
        QFETCH(int, inscription);
        QFETCH(QStringList, champs);
        const RechercheClient r{RechercheClient::Inscription(inscription), champs[0], champs[1], champs[2],
                                champs[3]};
        // The reference query marks each client-address row 'T' when a CLI_SAP row of that client
        // has an identifier that is not blank after TRIM (NULL becomes '' through COALESCE); WHERE
        // 1 = 1 lets each filter be appended with AND.
        QString sql = u"SELECT L.* FROM (SELECT C.CLI_CODE, C.CLI_RAISOC, A.CLI_CP, A.CLI_VILLE, "
                      u"CASE WHEN EXISTS (SELECT 1 FROM CLI_SAP S WHERE S.CLI_CODE = C.CLI_CODE AND "
                      u"TRIM(COALESCE(S.ID_CLIENT_URSSAF, '')) <> '') THEN 'T' ELSE 'F' END AS INSCRIT "
                      u"FROM CLIENT C JOIN CLI_ADR A ON A.CLI_CODE = C.CLI_CODE) L WHERE 1 = 1"_s;
        db::Params params;
        // The registration filter acts on the computed flag, so NULL and blank identifiers both
        // count as not registered.
        if (inscription != RechercheClient::Tous)
            sql += inscription == RechercheClient::Inscrits ? u" AND L.INSCRIT = 'T'"_s
                                                            : u" AND L.INSCRIT = 'F'"_s;
        const QStringList colonnes{u"CLI_CODE"_s, u"CLI_RAISOC"_s, u"CLI_CP"_s, u"CLI_VILLE"_s};
        for (int i = 0; i < 4; ++i) {
            // An empty field adds no condition.
            if (champs[i].isEmpty())
                continue;
            // A substring test: the code is compared upper-cased and the other three fields
            // lower-cased, with the parameter folded the same way in Qt and cast to VARCHAR(60);
            // for champs {"cl0001", "", "", ""} this gives POSITION(:P0 IN UPPER(L.CLI_CODE)) > 0
            // with :P0 = "CL0001".
            sql += u" AND POSITION(CAST(:P%1 AS VARCHAR(60)) IN %2(L.%3)) > 0"_s.arg(i).arg(
                i == 0 ? u"UPPER"_s : u"LOWER"_s, colonnes[i]);
            params.insert(u"P"_s + QString::number(i), i == 0 ? champs[i].toUpper() : champs[i].toLower());
        }
        // The order by code is part of what RechercheClients must reproduce.
        sql += u" ORDER BY L.CLI_CODE"_s;
        // Built in the same code|name|cp|commune|flag form as texte(), with code and postal code
        // trimmed.
        QStringList avant;
        for (const db::Row &row : m_db->select(sql, params))
            avant << QStringList{row.text(u"CLI_CODE"_s).trimmed(), row.text(u"CLI_RAISOC"_s),
                                 row.text(u"CLI_CP"_s).trimmed(), row.text(u"CLI_VILLE"_s),
                                 row.text(u"INSCRIT"_s)}
                         .join(u'|');
        const auto texte = [](const std::vector<LigneClient> &lignes) {
            QStringList out;
            for (const LigneClient &l : lignes)
                out << QStringList{l.code, l.raisoc, l.cp, l.ville, l.inscrit}.join(u'|');
            return out;
        };
        // The one-shot search must give the same rows in the same order.
        QCOMPARE(texte(RechercheClients(*m_db, r)), avant);
        PagesClients pages(*m_db, r);
        QStringList lues;
        // Pages of three until finies() must rebuild the same list, so paging neither drops nor
        // repeats a row at a page boundary.
        while (!pages.finies())
            lues << texte(pages.suivantes(3));
        QCOMPARE(lues, avant);
    }

    void communes_data()
    {
        QTest::addColumn<QString>("cp");
        QTest::addColumn<QString>("insee");
        QTest::addColumn<QString>("nom");
        // Order matters: "nant" expects 92050 before 44109.
        QTest::addColumn<QStringList>("attendu"); // INSEE codes, by name

        // Postal code and name both filter; "NANT" alone would also return 92050.
        QTest::newRow("postal code and name") << "44"
                                              << ""
                                              << "NANT" << QStringList{"44109"};
        QTest::newRow("name in lower case") << ""
                                            << ""
                                            << "nant" << QStringList{"92050", "44109"};
        // The two next rows share postal code "943": with INSEE "9408" only 94080 fits, with
        // "94038" nothing does, so the postal code and INSEE conditions are combined with AND.
        QTest::newRow("postal code and INSEE code") << "943"
                                                    << "9408"
                                                    << "" << QStringList{"94080"};
        QTest::newRow("postal code and another INSEE code") << "943"
                                                            << "94038"
                                                            << "" << QStringList{};
        // The apostrophe is matched as text.
        QTest::newRow("apostrophe") << ""
                                    << ""
                                    << "L'HAY" << QStringList{"94038"};
        // An INSEE code with a letter is searched like the others.
        QTest::newRow("corsica") << ""
                                 << "2A004"
                                 << "" << QStringList{"2A004"};
    }

    void communes()
    {
        QFETCH(QString, cp);
        QFETCH(QString, insee);
        QFETCH(QString, nom);
        QFETCH(QStringList, attendu);
        QStringList found;
        // Only the INSEE codes are kept, in the order returned.
        for (const auto &c : RechercheCommunesNaissance(*m_db, cp, insee, nom))
            found << c.code;
        QCOMPARE(found, attendu);
    }

    void pays()
    {
        // "suis" in lower case still finds exactly one country.
        const auto suisse = RecherchePaysNaissance(*m_db, {}, u"suis"_s);
        QCOMPARE(suisse.size(), size_t(1));
        QCOMPARE(suisse.front().cog, u"99140"_s);
        // A code and a name given together still find the country.
        QCOMPARE(RecherchePaysNaissance(*m_db, u"99100"_s, u"FRAN"_s).front().libelle, u"FRANCE"_s);
        QCOMPARE(RecherchePaysNaissance(*m_db, {}, u"D'IVOIRE"_s).size(), size_t(1));
        // With both filters empty the whole list comes back.
        QVERIFY(RecherchePaysNaissance(*m_db, {}, {}).size() > 100);
    }

    void ajoutCommune_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cp");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("controle");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("champ");

        // Each row breaks one rule and expects the number of the failed check, the one error shown
        // and the field named in the refusal; a code of one space counts as missing.
        QTest::newRow("no code") << " "
                                 << "20000"
                                 << "X" << 1 << "Le champ \"<B>Code INSEE</B>\" est obligatoire"
                                 << "EdCodeInsee";
        // Four characters are refused with check 2; the code must have five.
        QTest::newRow("four characters")
            << "2A00"
            << "20000"
            << "X" << 2 << ajoutcommune::CodeInseeLongueur.toString() << "EdCodeInsee";
        QTest::newRow("no postal code") << "2A998"
                                        << ""
                                        << "X" << 4 << "Le champ \"<B>Code Postal</B>\" est obligatoire"
                                        << "EdCodePostal";
        // "2000" has four characters and is refused with check 5.
        QTest::newRow("short postal code")
            << "2A998"
            << "2000"
            << "X" << 5 << ajoutcommune::CodePostalLongueur.toString() << "EdCodePostal";
        QTest::newRow("no name") << "2A998"
                                 << "20000"
                                 << "" << 6 << "Le champ \"<B>Libellé commune</B>\" est obligatoire"
                                 << "EdSAPCommune";
    }

    void ajoutCommune()
    {
        QFETCH(QString, code);
        QFETCH(QString, cp);
        QFETCH(QString, nom);
        QFETCH(int, controle);
        QFETCH(QString, message);
        QFETCH(QString, champ);

        // ScriptedPort records the error messages shown, so the test can check there was exactly
        // one.
        test::ScriptedPort ui;
        TMdAjoutCommune md(*m_db, ui);
        md.nouveau();
        md.setTexte(u"CODE"_s, code);
        md.setTexte(u"CODE_POSTAL"_s, cp);
        md.setTexte(u"LIBELLE_COMMUNE"_s, nom);
        // Without a registration form to update, sauvegarder only validates and stores; a refusal
        // comes back as a value, not as an exception.
        const auto refus = md.sauvegarder(nullptr);
        QVERIFY(refus);
        QCOMPARE(refus->controle, controle);
        QCOMPARE(refus->champ, champ);
        QCOMPARE(ui.errors(), QStringList{message});
        // The refused record stays pending, so the user can correct it and save again.
        QVERIFY(md.enAttente());
    }

    void ajoutCommuneCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("departement");
        QTest::addColumn<QString>("commune");
        // The code splits into department and commune: two characters plus three for Corsica and
        // the mainland (2A998 gives 2A and 998), three plus three for codes beginning 97 or 98
        // (97498 gives 974 and 498, the 4 belonging to both parts).
        QTest::newRow("Corsica") << "2A998"
                                 << "2A"
                                 << "998";
        QTest::newRow("mainland") << "01998"
                                  << "01"
                                  << "998";
        QTest::newRow("Réunion") << "97498"
                                 << "974"
                                 << "498";
        QTest::newRow("Guadeloupe") << "97198"
                                    << "971"
                                    << "198";
        QTest::newRow("Mayotte") << "97698"
                                 << "976"
                                 << "698";
        QTest::newRow("New Caledonia") << "98898"
                                       << "988"
                                       << "898";
    }

    void ajoutCommuneCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, departement);
        QFETCH(QString, commune);

        test::ScriptedPort ui;
        TMdAjoutCommune md(*m_db, ui);
        md.nouveau();
        md.setTexte(u"CODE"_s, code);
        // The same postal code for every row: the split depends only on the INSEE code.
        md.setTexte(u"CODE_POSTAL"_s, u"97400"_s);
        md.setTexte(u"LIBELLE_COMMUNE"_s, u"NOUVELLE COMMUNE "_s + code);
        // poster() returns nullopt when the row is stored.
        QCOMPARE(md.poster(), std::nullopt);
        const auto row =
            m_db->selectOne(u"SELECT * FROM SAP_COMMUNE WHERE CODE = :CODE"_s, {{u"CODE"_s, code}});
        QVERIFY(row);
        QCOMPARE(row->text(u"CODE_DEPARTEMENT"_s).trimmed(), departement);
        QCOMPARE(row->text(u"CODE_COMMUNE"_s).trimmed(), commune);
        // The row is deleted so the code is free again and the slots after this one see
        // SAP_COMMUNE as before.
        m_db->execute(u"DELETE FROM SAP_COMMUNE WHERE CODE = :CODE"_s, {{u"CODE"_s, code}});
    }

    void ajoutCommuneEtAffectation()
    {
        test::ScriptedPort ui;
        // A fixed clock makes every date the data module reads the same on each run.
        FixedClock clock{QDateTime(QDate(2024, 3, 20), QTime(9, 0))};
        // The registration form and the new communes share data's database, the one m_db also
        // reads.
        TMdBaseFactDev data(m_db->params(), ui, clock);
        TMdInscrireClient inscription(data);
        // Opens the registration of CL00011, whose birth fields the saved commune may fill.
        inscription.ouvrir(u"CL00011"_s);

        TMdAjoutCommune md(data.db(), ui);
        md.nouveau();
        md.setTexte(u"CODE"_s, u"2A997"_s);
        md.setTexte(u"CODE_POSTAL"_s, u"20167"_s);
        md.setTexte(u"LIBELLE_COMMUNE"_s, u"CASTELLU D'ORNANU"_s);
        // The scripted answer must be set before sauvegarder, which asks the question while
        // saving.
        ui.repondre(ajoutcommune::AffecterCommune.toString(), true);
        QCOMPARE(md.sauvegarder(&inscription), std::nullopt);
        QCOMPARE(ui.questions(), QStringList{ajoutcommune::AffecterCommune.toString()});
        // The INSEE code 2A997 is split into department 2A and commune 997 in the birth fields,
        // with the name copied as typed.
        QCOMPARE(inscription.texte(u"DEPARTEMENTNAISSANCE"_s), u"2A"_s);
        QCOMPARE(inscription.texte(u"CODECOMMUNENAISSANCE"_s), u"997"_s);
        QCOMPARE(inscription.texte(u"LIBELLECOMMUNENAISSANCE"_s), u"CASTELLU D'ORNANU"_s);
        const auto row = m_db->selectOne(u"SELECT * FROM SAP_COMMUNE WHERE CODE = '2A997'"_s);
        QVERIFY(row);
        QCOMPARE(row->text(u"CODE_DEPARTEMENT"_s), u"2A"_s);
        QCOMPARE(row->text(u"CODE_COMMUNE"_s), u"997"_s);
        // A commune added by hand is stored with REFERENTIEL 'F'.
        QCOMPARE(row->text(u"REFERENTIEL"_s), u"F"_s);
        // Now found by the birth commune rule and the picker.
        QCOMPARE(RechercheCommunesNaissance(*m_db, {}, u"2A997"_s, {}).size(), size_t(1));

        // "No" to the question: stored, the record untouched.
        TMdAjoutCommune autre(data.db(), ui);
        autre.nouveau();
        autre.setTexte(u"CODE"_s, u"2A996"_s);
        autre.setTexte(u"CODE_POSTAL"_s, u"20167"_s);
        autre.setTexte(u"LIBELLE_COMMUNE"_s, u"AUTRE"_s);
        // This time the question is answered no.
        ui.repondre(ajoutcommune::AffecterCommune.toString(), false);
        QCOMPARE(autre.sauvegarder(&inscription), std::nullopt);
        // Still the commune of the first save.
        QCOMPARE(inscription.texte(u"CODECOMMUNENAISSANCE"_s), u"997"_s);
        QVERIFY(m_db->selectOne(u"SELECT * FROM SAP_COMMUNE WHERE CODE = '2A996'"_s));

        // The same commune again: the database refuses, nothing half-written, the row still pending.
        TMdAjoutCommune doublon(data.db(), ui);
        doublon.nouveau();
        doublon.setTexte(u"CODE"_s, u"2A997"_s);
        doublon.setTexte(u"CODE_POSTAL"_s, u"20167"_s);
        doublon.setTexte(u"LIBELLE_COMMUNE"_s, u"CASTELLU D'ORNANU"_s);
        // The second 2A997 is refused by the database as a DbError thrown from sauvegarder, and
        // the record stays pending, so the user keeps the typed values.
        QVERIFY_THROWS_EXCEPTION(db::DbError, doublon.sauvegarder(&inscription));
        QVERIFY(doublon.enAttente());

        // A known INSEE code under another name is refused too.
        TMdAjoutCommune homonyme(data.db(), ui);
        homonyme.nouveau();
        homonyme.setTexte(u"CODE"_s, u"2A997"_s);
        homonyme.setTexte(u"CODE_POSTAL"_s, u"20167"_s);
        homonyme.setTexte(u"LIBELLE_COMMUNE"_s, u"AUTRE NOM"_s);
        // The name differs but the code is the same, so the database refuses it as well; exactly
        // one 2A997 row remains.
        QVERIFY_THROWS_EXCEPTION(db::DbError, homonyme.sauvegarder(&inscription));
        QCOMPARE(m_db->select(u"SELECT * FROM SAP_COMMUNE WHERE CODE = '2A997'"_s).size(), size_t(1));
    }

    // The keystrokes are answered from memory: the rows, their order and their pages must be the
    // engine's for every text, whatever its case, accents, spaces or the NULLs and empty texts of
    // the rows.
    void indexEgaleLaRequete_data()
    {
        QTest::addColumn<int>("inscription");
        QTest::addColumn<QStringList>("champs"); // client, raisoc, cp, ville
        const int tous = RechercheClient::Tous, oui = RechercheClient::Inscrits,
                  non = RechercheClient::NonInscrits;
        // The index must fold each of these texts exactly as the engine does: ß against SS, Ÿ and
        // Œ against their small letters, spaces inside a field, postal codes with letters, and
        // NULL or empty columns.
        const QList<std::pair<const char *, QStringList>> cas{
            {"nothing", {"", "", "", ""}},
            {"spaces only are no filter", {"  ", " ", "", "\t"}},
            {"code in lower case", {"cl0012", "", "", ""}},
            {"lower-case code", {"l00121", "", "", ""}},
            {"accent in a code", {"é", "", "", ""}},
            {"accented capital in a name", {"", "É", "", ""}},
            {"accented small letter in a name", {"", "é", "", ""}},
            {"ligature", {"", "Œ", "", ""}},
            {"sharp s", {"", "straße", "", ""}},
            {"sharp s in capitals", {"", "STRASSE", "", ""}},
            {"y with diaeresis", {"", "", "", "Ÿ"}},
            {"s with caron", {"", "š", "", ""}},
            {"euro sign", {"", "€", "", ""}},
            {"question mark", {"", "?", "", ""}},
            {"leading space", {"", " o", "", ""}},
            {"trailing space", {"", "", "", "ajaccio "}},
            {"postal code letters", {"", "", "2a", ""}},
            {"against NULL and empty texts", {"", "", "4", "e"}},
            {"quote", {"", "", "", "l'"}},
            {"every field", {"0", "e", "0", "a"}},
            {"no row", {"", "zzzz", "", ""}},
        };
        // 21 cases under three registration settings give 63 rows.
        for (int inscription : {tous, oui, non})
            for (const auto &[nom, champs] : cas)
                QTest::newRow(qPrintable(QString::number(inscription) + u' ' + QLatin1String(nom)))
                    << inscription << champs;
    }

    void indexEgaleLaRequete()
    {
        QFETCH(int, inscription);
        QFETCH(QStringList, champs);
        // Inserts the difficult clients on the first row only; the later rows find them in place.
        ajouterClientsDifficiles();
        const RechercheClient r{RechercheClient::Inscription(inscription), champs[0], champs[1], champs[2],
                                champs[3]};
        // Built after the insert, so the index holds the difficult clients.
        const auto index = indexComplet();
        const auto lignes = index->lignes(r);
        // Each of these texts must be answered from memory; texts the index leaves to the engine
        // are tested in indexLaisseAuMoteur.
        QVERIFY(lignes.has_value());
        // The engine's answer is the reference for both the rows and their order.
        const QStringList attendu = texte(RechercheClients(*m_db, r));
        // Pages of three over the row numbers from the index must give back the engine's list.
        PagesClients pages(index, *lignes);
        QStringList lues;
        while (!pages.finies())
            lues << texte(pages.suivantes(3));
        QCOMPARE(lues, attendu);
    }

    // Every character of Windows-1252, alone, in capitals and small letters, in each field.
    void indexEgaleLaRequeteCaractereParCaractere()
    {
        ajouterClientsDifficiles();
        const auto index = indexComplet();
        QStringList ecarts;
        // Every byte from the space up to 0xFF, the ones decoding to U+FFFD skipped.
        for (int b = 0x20; b < 0x100; ++b) {
            const QString c = db::decodeWin1252(QByteArray(1, char(b)));
            if (c == QChar(0xFFFD))
                continue;
            for (int champ = 0; champ < 4; ++champ) {
                QStringList champs{"", "", "", ""};
                champs[champ] = c;
                // One field at a time gets the single character, the three others stay empty.
                const RechercheClient r{RechercheClient::Tous, champs[0], champs[1], champs[2], champs[3]};
                const auto lignes = index->lignes(r);
                if (!lignes) {
                    // Only a character whose other case lies outside Windows-1252 (ƒ, µ) goes to
                    // the engine, which would receive a '?' in its place.
                    const QString casse = champ == 0 ? c.toUpper() : c.toLower();
                    if (db::inWin1252(casse.at(0).unicode()))
                        ecarts << u"%1 in field %2: not answered"_s.arg(c).arg(champ);
                    continue;
                }
                std::vector<LigneClient> memoire;
                // lignes holds row numbers in the index, read back with ligne(i) to compare full
                // rows.
                for (int i : *lignes)
                    memoire.push_back(index->ligne(i));
                if (texte(memoire) != texte(RechercheClients(*m_db, r)))
                    ecarts << u"%1 in field %2"_s.arg(c).arg(champ);
            }
        }
        // All differences are gathered and reported in one failure instead of stopping on the
        // first one.
        QVERIFY2(ecarts.isEmpty(), qPrintable(ecarts.join(u", "_s)));
    }

    // Texts the engine converts or refuses are left to it.
    void indexLaisseAuMoteur_data()
    {
        QTest::addColumn<QStringList>("champs");
        // Ω lies outside Windows-1252, the emoji outside the basic plane, and 61 characters exceed
        // the VARCHAR(60) the search parameter is cast to.
        QTest::newRow("outside Windows-1252") << QStringList{"", "Ω", "", ""};
        QTest::newRow("outside the basic plane") << QStringList{"", "", "", "\U0001F600"};
        QTest::newRow("longer than the parameter") << QStringList{QString(61, u'A'), "", "", ""};
    }

    void indexLaisseAuMoteur()
    {
        QFETCH(QStringList, champs);
        const RechercheClient r{RechercheClient::Tous, champs[0], champs[1], champs[2], champs[3]};
        // nullopt means the index declines and the engine must answer.
        QVERIFY(!indexComplet()->lignes(r).has_value());
    }
};

QTEST_GUILESS_MAIN(TestRechercheClient)
#include "tst_RechercheClient.moc"
