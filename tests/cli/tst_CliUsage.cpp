// velora-sap-cli's usage errors as scripts see them: the status 2, the message that says what to
// change (the first line on standard error, as written), nothing on standard output; and the whole
// usage text of --help, which scripts and the outside checker compare byte for byte.
#include "support/CliRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

// Each test starts the program through run() and inspects its status and streams. run() removes
// VELORA_SAP_DATABASE, so no database comes from the environment.
class TestCliUsage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds a fresh runner for each call, isolated in the temporary directory, with a 60-second
    // limit.
    test::CliRun run(const QStringList &args) const
    {
        test::CliRunner cli;
        cli.isolate(m_dir.path());
        // Without this, a database named in the caller's environment would keep noDatabase() from
        // getting its message.
        cli.env.remove("VELORA_SAP_DATABASE");
        cli.timeoutMs = 60000;
        return cli.run(args);
    }

private slots:
    // The reference usage text is a fixture under VELORA_SOURCE_DIR. It is compared whole with
    // standard error, so any change to the help text needs the same change in the fixture.
    void help()
    {
        QFile expected(qEnvironmentVariable("VELORA_SOURCE_DIR") + "/tests/fixtures/cli/usage.txt");
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(expected.readAll());
        // --help, no argument at all, and an option with no command each print the full usage and
        // return 2.
        for (const QStringList &args : {QStringList{"--help"}, QStringList{}, QStringList{"--yes"}}) {
            const test::CliRun r = run(args);
            QCOMPARE(r.exitCode, 2);
            QCOMPARE(r.err, text);
        }
    }

    void usageError_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Adds one row: its name, the arguments as the program receives them, and one whole line
        // expected on standard error.
        const auto row = [](const char *name, const QStringList &args, const QString &message) {
            QTest::newRow(name) << args << message;
        };
        // Global options, before or after the command.
        row("answers not a word", {"--answers", "foo", "check"},
            "L'option --answers n'accepte que oui, non, o ou n, séparés par des virgules.");
        // 32/01/2026 has no such day, so it fails as a date. In the next row, 01/01/1800 is a
        // valid date that falls before the 01/01/1900 limit.
        row("date-avoir not a date", {"check", "--date-avoir", "32/01/2026"},
            "--date-avoir : « 32/01/2026 » n'est pas une date : écrivez-la jj/mm/aaaa.");
        row("date-avoir out of range", {"--date-avoir", "01/01/1800", "check"},
            "--date-avoir : La date doit être comprise entre le 01/01/1900 et le 31/12/2100, veuillez "
            "vérifier votre saisie");
        // "A,,B" has an empty item between its two commas.
        row("empty credit-note number", {"--numeros-avoirs", "A,,B", "check"},
            "--numeros-avoirs : un numéro est vide ; écrivez les numéros séparés par des virgules "
            "(AV-0001,AV-0002).");
        // The expected message carries the path and the system's reason text for the missing file.
        row("password file unreadable", {"--db-password-file", m_dir.filePath("absent"), "check"},
            "Impossible de lire le fichier du mot de passe de la base « " + m_dir.filePath("absent") +
                " » (No such file or directory) : vérifiez son chemin et vos droits de lecture.");
        // --database is the last word, after the command's own options, so it has no value.
        row("global option without value", {"planning", "list", "--from", "01/01/2026", "--database"},
            "L'option --database attend une valeur.");
        // Both mistakes in db init's arguments, an unknown word and a --reference value other than
        // full or small, get the same usage line.
        row("db unknown word", {"db", "init", m_dir.filePath("x.fdb"), "--bogus"},
            "Usage : velora-sap-cli db init CHEMIN [--demo] [--reference full|small] [--force]");
        row("db reference choice", {"db", "init", m_dir.filePath("x.fdb"), "--reference", "medium"},
            "Usage : velora-sap-cli db init CHEMIN [--demo] [--reference full|small] [--force]");
        row("check argument", {"check", "extra"}, "check : argument inattendu.");
        row("dashboard argument", {"dashboard", "x"}, "dashboard : argument inconnu x.");
        // Options of the sandbox and of settings set come as name and value: the value is asked first.
        row("sandbox word without value", {"sandbox", "--help"},
            "sandbox : l'option --help attend une valeur.");
        row("sandbox unknown", {"sandbox", "--bogus", "1"}, "sandbox : option inconnue --bogus.");
        // 70000 is above 65535, the largest TCP port, and gets the same message as a value that is
        // not a number.
        row("sandbox port range", {"sandbox", "--port", "70000"},
            "sandbox : la valeur « 70000 » de l'option --port n'est pas un nombre valide.");
        row("sandbox latency negative", {"sandbox", "--latency", "-1"},
            "sandbox : la valeur « -1 » de l'option --latency n'est pas un nombre valide.");
        row("settings set without value", {"settings", "set", "--connexion"},
            "settings set : l'option --connexion attend une valeur.");
        row("settings set choice", {"settings", "set", "--connexion", "maybe"},
            "settings set : --connexion attend on ou off.");
        row("settings show option", {"settings", "show", "x"}, "settings show : option inconnue x.");
        row("register second code", {"register", "CL1", "CL2"},
            "register : un seul code client est attendu (« CL2 » en trop).");
        row("register from without file", {"register", "CL1", "--from"},
            "register : l'option --from attend le chemin du fichier.");
        row("register unknown", {"register", "CL1", "--bogus"}, "register : option inconnue --bogus.");
        row("requests option of another", {"requests", "create", "CL1", "--client", "x"},
            "requests create : option inconnue --client.");
        row("requests list argument", {"requests", "list", "extra"},
            "requests list : argument en trop « extra ».");
        row("requests list without value", {"requests", "list", "--client"},
            "requests list : l'option --client attend une valeur.");
        // Repeated --invoices options add up: 5 + 6 = 11 invoices, above the limit of 10 per
        // payment request.
        row("requests eleven invoices",
            {"requests", "create", "CL1", "--invoices", "1,2,3,4,5", "--invoices", "6,7,8,9,10,11"},
            "requests create : 10 factures au plus par demande de paiement.");
        row("invoices date", {"invoices", "eligible", "CL1", "--from", "99/99/9999"},
            "invoices eligible : « 99/99/9999 » n'est pas une date (jj/mm/aaaa ou aaaa-mm-jj).");
        row("invoices check option", {"invoices", "check", "F1", "--from", "01/01/2026"},
            "invoices check : argument inattendu --from.");
        row("follow-up without date", {"follow-up", "--to"},
            "follow-up : l'option --to attend une date (jj/mm/aaaa).");
        // --since-last cannot be combined with --from or --to.
        row("follow-up since-last and dates", {"follow-up", "--since-last", "--from", "01/01/2026"},
            "follow-up : --since-last choisit lui-même la période, sans --from ni --to.");
        // Repeating --from is refused even though both values are valid dates.
        row("planning twice",
            {"planning", "list", "--from", "01/01/2026", "--from", "02/01/2026", "--to", "03/01/2026"},
            "planning list : l'option --from est indiquée deux fois.");
        row("planning date", {"planning", "list", "--from", "xx", "--to", "01/01/2026"},
            "planning list : --from : « xx » n'est pas une date (jj/mm/aaaa ou aaaa-mm-jj).");
        row("planning worker without code", {"planning", "export", "--worker", "--ics"},
            "planning export : l'option --worker attend le code d'un intervenant.");
        row("planning ics twice", {"planning", "export", "--ics", "--ics"},
            "planning export : l'option --ics est indiquée deux fois.");
    }
    // Expects status 2, nothing on standard output, and the message as one complete line of
    // standard error. Splitting on '\n' makes contains() an exact line match, not a substring
    // search.
    void usageError()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const test::CliRun r = run(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.split('\n').contains(message), qPrintable(r.err));
    }

    // Without a database named, a command on one says how to name it, as a message, and stops.
    void noDatabase_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("dashboard") << QStringList{"dashboard"};
        QTest::newRow("planning") << QStringList{"planning",   "list", "--from",
                                                 "01/01/2026", "--to", "02/01/2026"};
        QTest::newRow("requests") << QStringList{"requests", "list"};
        QTest::newRow("follow-up") << QStringList{"follow-up", "--since-last"};
    }
    // Unlike usage errors, this message goes to standard output with the ERREUR: prefix, still
    // with status 2. The comparison is exact, trailing newline included.
    void noDatabase()
    {
        QFETCH(QStringList, args);
        const test::CliRun r = run(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(
            r.out,
            QString("ERREUR: Aucune base de données indiquée : utilisez --database CHEMIN ou la variable "
                    "VELORA_SAP_DATABASE.\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_CliUsage.moc"
