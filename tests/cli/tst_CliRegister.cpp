// velora-sap-cli register, run as a script would run it, against an in-process sandbox: the lines
// printed, the exit status, and the CLI_SAP and SAP_INSCLI_RETOUR rows left behind.
#include "db/Database.h"
#include "sandbox/Sandbox.h"
#include "support/CliProgram.h"
#include "support/CliRunner.h"
#include "support/DemoDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;
using namespace velora::sandbox;

namespace {

// Runs velora-sap-cli register as a child process against an in-process sandbox, then checks the
// lines it printed, its exit status and the CLI_SAP and SAP_INSCLI_RETOUR rows it left behind.
// Each data-driven row starts from a reset sandbox and a fresh copy of the demo database, with the
// sandbox credentials written into SERV_PERS. `run` writes the client file to the shared temporary
// directory and builds the command line. The sandbox is started once in initTestCase before any
// test function runs. kFichier is varied per row through remplacer, and faults or a shifted
// sandbox date can be armed before the run.
const QString kId = u"c4b1e7a2-5d3f-4e6a-9b08-1f2e3d4c5b6a"_s;
const QString kSecret = u"cl1-secret-8f7e-4d3c-a2b1-0e9f8d7c6b"_s;

// Loïc Santoni (CL00010) has no registration record in the demo data.
const QString kFichier = u"# Loïc Santoni\n"
                         "CIVILITE=1\n"
                         "NOMNAISSANCE=SANTONI\n"
                         "NOMUSAGE=SANTONI\n"
                         "PRENOMS=Loic\n"
                         "DATENAISSANCE=03/09/1968\n"
                         "LIBPAYSNAISSANCE=FRANCE\n"
                         "LIBELLECOMMUNENAISSANCE=PARIS\n"
                         "TELEPHONEPORTABLE=0611223344\n"
                         "ADRESSEMAIL=loic.santoni@orange.fr\n"
                         "CONFIRMER_MAIL=loic.santoni@orange.fr\n"
                         "NUMEROVOIE=12\n"
                         "CODETYPEVOIE=AV\n"
                         "LIBELLEVOIE=de Paris\n"
                         "\n"
                         "CODEPOSTAL=94300\n"
                         "IBAN=FR7630006000011234567890189\n"
                         "BIC=BNPAFRPP\n"
                         "TITULAIRE=Loic Santoni\r\n"_s;

// First line expected from every run that gets as far as the confirmation, with the answer echoed
// as "Oui" (from --yes or the first --answers value).
const QString kConfirmation =
    u"QUESTION: Confirmez-vous que vous souhaitez inscrire le client Loïc Santoni ? [Oui/Non] -> Oui"_s;

// Returns a copy of fichier in which the whole "cle=..." line is replaced by "cle=valeur", or by a
// bare "#" comment when valeur is empty, which removes the key. For example, key BIC with an empty
// value turns "BIC=BNPAFRPP" into "#". The key must follow a newline and be followed by one, so it
// cannot be on the first line.
QString remplacer(QString fichier, const QString &cle, const QString &valeur)
{
    static const QString fin = u"\n"_s;
    // Searching for the preceding newline anchors the match at the start of a line, so a key
    // cannot match the tail of a longer key. `at` points at that newline, not at the key.
    const qsizetype at = fichier.indexOf(u"\n"_s + cle + u"="_s);
    Q_ASSERT(at >= 0);
    const qsizetype end = fichier.indexOf(fin, at + 1);
    // The range starts one past the newline and stops before the next one, so the line breaks on
    // both sides are kept.
    return fichier.replace(at + 1, end - at - 1, valeur.isEmpty() ? u"#"_s : cle + u"="_s + valeur);
}

} // namespace

// Each test function and data row runs the real CLI binary with its own client file and database
// copy. The CLI's URSSAF calls go to the shared sandbox member, which is reset at the start of
// each test.
class TestCliRegister : public QObject
{
    Q_OBJECT

    Sandbox m_sandbox{SandboxOptions{kId, kSecret}};
    // Holds client.txt, which is overwritten on every run, the demo database copies and the
    // "partage" folder the LOG lines must point into.
    QTemporaryDir m_dir;

    // exitCode stays -1 when the client file could not be written, so any comparison against a
    // real status then fails.
    struct Run
    {
        int exitCode = -1;
        QStringList out;
        QString err;
    };
    // Final arguments are `before`, then "register CL00010 --from <client.txt> --database <db>",
    // then `extra`. `before` lets global options be placed ahead of the command name.
    Run run(const QString &database, const QString &fichier, const QStringList &extra,
            const QStringList &before = {})
    {
        const QString path = m_dir.filePath(u"client.txt"_s);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(fichier.toUtf8());
        f.close();
        test::CliRunner cli;
        // VELORA_SAP_URSSAF_URL points the CLI at the in-process sandbox instead of the real
        // service.
        cli.isolate(m_dir.path()).set(u"VELORA_SAP_URSSAF_URL"_s, m_sandbox.baseUrl());
        // 60000 ms, i.e. one minute per CLI run.
        cli.timeoutMs = 60000;
        const test::CliRun r = cli.run(
            before + QStringList{u"register"_s, u"CL00010"_s, u"--from"_s, path, u"--database"_s, database} +
            extra);
        return {r.exitCode, r.lines(), r.err};
    }

    // Writes the sandbox's id and secret into every SERV_PERS row, since there is no WHERE clause,
    // so the CLI authenticates with the credentials the sandbox was built with.
    static void prepare(const QString &database)
    {
        db::Database::open({database})
            ->execute(u"UPDATE SERV_PERS SET CLIENT_ID = :ID, CLIENT_SECRET = :S"_s,
                      {{u"ID"_s, kId}, {u"S"_s, kSecret}});
    }

private slots:
    // Fails the whole class early if the CLI binary is absent, then starts the sandbox once for
    // every test.
    void initTestCase()
    {
        QVERIFY(QFile::exists(test::cliProgram()));
        m_sandbox.start();
    }

    void inscription_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QStringList>("options");
        // Holds a FaultKind cast to int, so that -1 can mean no fault is armed. `status` is the
        // HTTP status given with the fault and is 0 where unused.
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("exitCode");         // 1 only when an error was shown
        QTest::addColumn<QStringList>("expected"); // LOG lines as "LOG", the identifier as ID
        // The success row expects one return row whose code is empty. The error codes are compared
        // exactly as stored, including their leading quote.
        QTest::addColumn<QStringList>("retours");  // CODE_MESSAGE_ERREUR of the new return rows
        QTest::addColumn<QString>("stocke");       // NOMNAISSANCE stored in CLI_SAP; empty: no row
        QTest::addColumn<QDateTime>("urssafNow");  // the sandbox's today when not the real one

        const QString succes = u"INFO: L'inscription de votre client a été réalisée avec succès, vous pouvez "
                               u"l'informer qu'il va recevoir un courriel pour valider son inscription"_s;
        // Registered: exit 0, one return row with no error code, and CLI_SAP keeps the birth name
        // from the file.
        QTest::newRow("success") << kFichier << QStringList{u"--yes"_s} << -1 << 0 << 0
                                 << QStringList{kConfirmation, u"LOG"_s, succes,
                                                u"Client CL00010 inscrit : identifiant URSSAF ID"_s}
                                 << QStringList{QString()} << u"SANTONI"_s << QDateTime();

        // The unknown birth name triggers the DGFiP error. The sandbox's date is moved before the
        // birth date, so the sandbox also reports a future birth date. "--answers oui,non"
        // confirms the registration and then declines to view the log. A refusal still exits 0,
        // and the submitted name is stored.
        QString deuxErreurs = remplacer(kFichier, u"NOMNAISSANCE"_s, u"INCONNU"_s);
        // Born after URSSAF's today, not after ours (a date in our future is refused before sending).
        QTest::newRow("refused, two errors")
            << deuxErreurs << QStringList{u"--answers"_s, u"oui,non"_s} << -1 << 0 << 0
            << QStringList{kConfirmation, u"LOG"_s,
                           u"QUESTION: L'URSSAF a refusé l'inscription de votre client : / - La date de "
                           u"naissance est dans le futur / - Particulier inconnu de la DGFiP : Les données "
                           u"d'identité n'ont pas permis d'identifier le particulier. | Voulez-vous voir le "
                           u"journal complet de l'échange ? [Oui/Non] -> Non"_s,
                           u"Client CL00010 non inscrit."_s}
            << QStringList{u"\"ERR_DATE_NAISSANCE_"_s, u"\"ERR_DGFIP_R2P_INCON"_s} << u"INCONNU"_s
            << QDateTime(QDate(1965, 1, 1), QTime(12, 0));

        // The 429 fault makes the CLI exit 1 with no return row. The CLI_SAP row is still present,
        // so the client was saved before sending.
        QTest::newRow("429")
            << kFichier << QStringList{u"--yes"_s} << int(FaultKind::TooManyRequests) << 0 << 1
            << QStringList{kConfirmation, u"LOG"_s,
                           u"ERREUR: Le service API Urssaf indique une erreur : 429 - trop de "
                           u"connexions, veuillez réessayer ultérieurement"_s}
            << QStringList() << u"SANTONI"_s << QDateTime();
        // HtmlBody with status 503 must give the readable message below rather than the HTML page.
        QTest::newRow("503")
            << kFichier << QStringList{u"--yes"_s} << int(FaultKind::HtmlBody) << 503 << 1
            << QStringList{kConfirmation, u"LOG"_s,
                           u"ERREUR: Le service API Urssaf indique une erreur : 503 Service "
                           u"Unavailable. Votre client n'est pas inscrit : réessayez plus tard ; "
                           u"si le problème persiste, contactez l'Urssaf."_s}
            << QStringList() << u"SANTONI"_s << QDateTime();

        // The save's checks in their order: the telephone comes before the e-mail confirmation.
        QString deuxFautes = remplacer(kFichier, u"TELEPHONEPORTABLE"_s, u"05 11 22 33 44"_s);
        // Two faults in one file: only the telephone error is expected, there is no LOG line
        // because nothing was sent, and no row is stored.
        deuxFautes = remplacer(deuxFautes, u"CONFIRMER_MAIL"_s, u"loic@orange.fr"_s);
        QTest::newRow("checks in order")
            << deuxFautes << QStringList{u"--yes"_s} << -1 << 0 << 1
            << QStringList{kConfirmation,
                           u"ERREUR: Le numéro de téléphone doit être composé de 10 chiffres (ou de 12 "
                           u"chiffres si le premier caractère est un +). Il doit commencer par 06, 07 ou "
                           u"+33. Veuillez vérifier votre saisie."_s}
            << QStringList() << QString() << QDateTime();
        // BIC is blanked to a "#" line, i.e. absent from the file.
        QTest::newRow("BIC missing")
            << remplacer(kFichier, u"BIC"_s, QString()) << QStringList{u"--yes"_s} << -1 << 0 << 1
            << QStringList{kConfirmation,
                           u"ERREUR: La saisie du BIC du compte bancaire de votre client est obligatoire."_s}
            << QStringList() << QString() << QDateTime();
        // An unknown commune is refused before sending, so no CLI_SAP row exists afterwards.
        QTest::newRow("birth commune unknown")
            << remplacer(kFichier, u"LIBELLECOMMUNENAISSANCE"_s, u"PARIS 99"_s) << QStringList{u"--yes"_s}
            << -1 << 0 << 1
            << QStringList{kConfirmation, u"ERREUR: La commune saisie n'existe pas dans le référentiel "
                                          u"INSEE, veuillez vérifier "
                                          u"votre saisie ou cliquer sur le bouton aide."_s}
            << QStringList() << QString() << QDateTime();
        // Without --yes or --answers the confirmation is answered "Non". The run then stops with
        // exit 0 and nothing is stored.
        QTest::newRow("confirmation declined")
            << kFichier << QStringList() << -1 << 0 << 0
            << QStringList{u"QUESTION: Confirmez-vous que vous souhaitez inscrire le client Loïc Santoni ? "
                           u"[Oui/Non] -> Non"_s,
                           u"INFO: Inscription abandonnée"_s, u"Client CL00010 non inscrit."_s}
            << QStringList() << QString() << QDateTime();
        // A street name with a character the database cannot store must be refused by name before
        // any write.
        QTest::newRow("street outside Windows-1252")
            << remplacer(kFichier, u"LIBELLEVOIE"_s, u"Łódź"_s) << QStringList{u"--yes"_s} << -1 << 0 << 1
            << QStringList{kConfirmation,
                           u"ERREUR: Le champ « Libellé de voie » contient le caractère « Ł », que la base "
                           u"de "
                           u"données ne peut pas enregistrer : remplacez-le (par exemple par la lettre sans "
                           u"accent), puis recommencez."_s}
            << QStringList() << QString() << QDateTime();
        // Two-digit year one above the current year. The expected range error shows it is read as
        // a year in the future, not as a year a century back.
        QTest::newRow("two-digit year in the future")
            << remplacer(kFichier, u"DATENAISSANCE"_s,
                         u"01/01/"_s + QDate::currentDate().addYears(1).toString(u"yy"_s))
            << QStringList{u"--yes"_s} << -1 << 0 << 1
            << QStringList{kConfirmation,
                           u"ERREUR: La date de naissance de votre client doit être comprise "
                           u"entre le 01/01/1900 et aujourd'hui. Veuillez vérifier votre saisie."_s}
            << QStringList() << QString() << QDateTime();
        // Unknown postal code: the error names the value and the key to check.
        QTest::newRow("unknown postal code")
            << remplacer(kFichier, u"CODEPOSTAL"_s, u"99999"_s) << QStringList{u"--yes"_s} << -1 << 0 << 1
            << QStringList{kConfirmation,
                           u"ERREUR: Le code postal 99999 ne correspond à aucune commune : vérifiez CODEPOSTAL."_s}
            << QStringList() << QString() << QDateTime();
    }

    void inscription()
    {
        QFETCH(QString, fichier);
        QFETCH(QStringList, options);
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, retours);
        QFETCH(QString, stocke);
        QFETCH(QDateTime, urssafNow);

        // Clears state and armed faults left by the previous row.
        m_sandbox.reset();
        if (urssafNow.isValid())
            m_sandbox.setNow(urssafNow);
        // A fresh database copy per row keeps CLI_SAP and return rows from earlier rows out of the
        // comparisons.
        const QString database = test::demoDatabase(m_dir).database;
        prepare(database);
        auto db = db::Database::open({database});
        // Highest existing return ID, or 0 on an empty table, so that only rows added by this run
        // are compared below.
        const int avant =
            db->selectOne(u"SELECT COALESCE(MAX(ID), 0) AS ID FROM SAP_INSCLI_RETOUR"_s)->integer(u"ID"_s);
        // Releases this connection before the CLI opens the same database.
        db.reset();
        // Rows with fault -1 run against the sandbox's normal answers.
        if (fault >= 0) {
            Fault f;
            f.kind = FaultKind(fault);
            f.status = status;
            m_sandbox.armFault(Endpoint::Registration, f);
        }

        const Run r = run(database, fichier, options);
        db = db::Database::open({database});
        const auto sap = db->selectOne(u"SELECT * FROM CLI_SAP WHERE CLI_CODE = 'CL00010'"_s);
        // Trimmed so that column padding does not break the replacement of the identifier in the
        // output.
        const QString id = sap ? sap->text(u"ID_CLIENT_URSSAF"_s).trimmed() : QString();

        QStringList out;
        for (const QString &line : r.out) {
            // The path after "LOG: " (5 characters) must exist under m_dir/partage, in native
            // separators. The line is then reduced to "LOG", because the path varies.
            if (line.startsWith(u"LOG: "_s)) {
                QVERIFY2(QFile::exists(line.mid(5)), qPrintable(line));
                QVERIFY(line.mid(5).startsWith(QDir::toNativeSeparators(m_dir.filePath(u"partage"_s))));
                out << u"LOG"_s;
            } else {
                // The sandbox issues a new identifier on each run, so it is replaced by "ID"
                // before comparing.
                out << (id.isEmpty() ? line : QString(line).replace(id, u"ID"_s));
            }
            QVERIFY(!line.contains(kSecret));
        }
        QCOMPARE(out, expected);
        QCOMPARE(r.exitCode, exitCode);

        // A CLI_SAP row must exist exactly when the row names a stored birth name.
        QCOMPARE(sap.has_value(), !stocke.isEmpty());
        if (sap) {
            QCOMPARE(sap->text(u"NOMNAISSANCE"_s), stocke);
            // An identifier is stored exactly when the last expected line announces a
            // registration.
            QCOMPARE(!id.isEmpty(), expected.last().contains(u"inscrit : identifiant URSSAF"_s));
        }
        QStringList codes;
        // Only rows newer than `avant` for this client, in ORDER_ID order, so the codes compare as
        // an ordered list.
        for (const auto &row : db->select(u"SELECT CODE_MESSAGE_ERREUR FROM SAP_INSCLI_RETOUR WHERE ID > :ID "
                                          u"AND CLI_CODE = 'CL00010' ORDER BY ORDER_ID"_s,
                                          {{u"ID"_s, avant}}))
            codes << row.text(u"CODE_MESSAGE_ERREUR"_s);
        QCOMPARE(codes, retours);
    }

    // Global options stand before the command as well as after it.
    void globalOptionsBeforeTheCommand()
    {
        m_sandbox.reset();
        const QString database = test::demoDatabase(m_dir).database;
        prepare(database);
        // "--yes" and "--folder" are passed before "register". The run must still confirm,
        // register and exit 0.
        const Run r = run(database, kFichier, {}, {u"--yes"_s, u"--folder"_s, m_dir.filePath(u"partage"_s)});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.value(0), kConfirmation);
        // On failure, prints the whole output and standard error.
        QVERIFY2(r.out.last().startsWith(u"Client CL00010 inscrit : identifiant URSSAF "_s),
                 qPrintable(r.out.join(u'\n') + r.err));
    }

    // What a server sends is printed on one line, without the escape sequences that would let it
    // repaint the terminal.
    void serverTextIsPrintedOnOneCleanLine()
    {
        // The raw 400 body carries a screen clear, colour codes, a newline, a bell and a
        // right-to-left override. The expected line keeps only the visible text, joins message and
        // description with " : " and folds the newline into a space.
        m_sandbox.reset();
        const QString database = test::demoDatabase(m_dir).database;
        prepare(database);
        m_sandbox.armFault(
            Endpoint::Registration,
            Fault{FaultKind::RawBody, 1, 400, 0, 0,
                  "[{\"code\":\"ERR_X\",\"message\":\"\\u001b[2J\\u001b[31mrouge\\u001b[0m\",\"description\":"
                  "\"ligne 1\\nligne 2\\u0007\\u202e\"},{\"code\":\"ERR_Y\",\"message\":\"deux\"}]"});
        const Run r = run(database, kFichier, {u"--yes"_s});
        // Index 2 comes after the confirmation and the LOG line. The answer is "Oui" because --yes
        // answers every question.
        QCOMPARE(
            r.out.value(2),
            u"QUESTION: L'URSSAF a refusé l'inscription de votre client : / - rouge : ligne 1 ligne 2 / - "
            u"deux | Voulez-vous voir le journal complet de l'échange ? [Oui/Non] -> Oui"_s);
        // Checks every character of every line: no control or format characters may reach the
        // terminal.
        for (const QString &line : r.out)
            for (const QChar c : line)
                QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                         qPrintable(line));
    }

    // %1 is later replaced by the path of client.txt.
    void fichierIllisible_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("message");
        QTest::newRow("line without =")
            << kFichier + u"IBAN FR76\n"_s
            << u"register : ligne 20 du fichier « %1 » illisible : « IBAN FR76 »."_s;
        QTest::newRow("unknown key") << u"CIVILITE=1\nNOM=DURAND\n"_s
                                     << u"register : clé inconnue « NOM » à la ligne 2 du fichier « %1 »."_s;
        // Appending a second BIC line must be reported as a duplicate key.
        QTest::newRow("key twice") << kFichier + u"BIC=AGRIFRPP\n"_s
                                   << u"register : la clé BIC apparaît deux fois dans le fichier « %1 »"_s;
        // The comment line alone holds 1024 × 1024 characters, so the file exceeds 1 MiB whatever
        // else it contains.
        QTest::newRow("over 1 MiB") << kFichier + u"# "_s + QString(1024 * 1024, u'x') + u"\n"_s
                                    << u"register : le fichier « %1 » dépasse 1 Mio"_s;
    }

    // prepare() is not called, because an unreadable file must stop the CLI before it uses any
    // credential.
    void fichierIllisible()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, message);
        m_sandbox.reset();
        const QString database = test::demoDatabase(m_dir).database;
        const Run r = run(database, fichier, {u"--yes"_s});
        // Exit 2 marks a usage error. The message and the usage text go to standard error, and
        // nothing is printed on standard output.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith(message.arg(m_dir.filePath(u"client.txt"_s))), qPrintable(r.err));
        QVERIFY(r.err.contains(u"Usage : velora-sap-cli register"_s));
        QCOMPARE(r.out, QStringList());
        // The sandbox must have received no request at all.
        QCOMPARE(m_sandbox.received().size(), size_t(0));
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestCliRegister)
#include "tst_CliRegister.moc"
