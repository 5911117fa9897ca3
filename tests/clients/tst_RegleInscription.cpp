// The field rules of the registration form.
#include "clients/MInscrireClient.h"

#include <QTest>

using namespace velora;

using Regle = bool (*)(const QString &);
// Declares the function pointer as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(Regle)

class TestRegleInscription : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs one of the five rule functions with a text and whether it is accepted, so one
    // test slot checks every rule.
    void regles_data()
    {
        QTest::addColumn<Regle>("regle");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepte");

        const auto row = [](const char *name, Regle r, const QString &t, bool ok) {
            QTest::newRow(name) << r << t << ok;
        };
        // Names take letters with a hyphen, apostrophe or space inside; a single letter, a hyphen
        // at either end, an accented letter, a digit or an empty text is refused.
        row("name compound", RegleNom, "Jean-Pierre", true);
        row("name apostrophe", RegleNom, "O'Neil", true);
        row("name blank", RegleNom, "Le Goff", true);
        row("name two letters", RegleNom, "Li", true);
        row("name final hyphen", RegleNom, "Jean-", false);
        row("name leading hyphen", RegleNom, "-Jean", false);
        row("name one letter", RegleNom, "J", false);
        row("name accent", RegleNom, "Élodie", false);
        row("name digit", RegleNom, "Jean2", false);
        row("name empty", RegleNom, "", false);

        // A mobile number is ten digits beginning 06 or 07, or +33 followed by nine digits without
        // the 0; spaces are refused.
        row("tel 06", RegleTelephone, "0612345678", true);
        row("tel 07", RegleTelephone, "0712345678", true);
        row("tel +33", RegleTelephone, "+33612345678", true);
        row("tel blanks", RegleTelephone, "06 12 34 56 78", false);
        row("tel 05", RegleTelephone, "0512345678", false);
        row("tel 33 without +", RegleTelephone, "33612345678", false);
        row("tel too short", RegleTelephone, "061234567", false);
        row("tel too long", RegleTelephone, "06123456789", false);
        row("tel +33 then 0", RegleTelephone, "+330612345678", false);

        // The last label takes up to four letters, five or a digit is refused; two dots in a row,
        // a missing @ and a domain without a dot are refused.
        row("mail plain", RegleMail, "jean.dupont@orange.fr", true);
        row("mail separators", RegleMail, "j-p_du.pont2@mail-pro.example.com", true);
        row("mail four-letter end", RegleMail, "a@b.info", true);
        row("mail five-letter end", RegleMail, "a@b.abcde", false);
        row("mail two dots", RegleMail, "jean..dupont@orange.fr", false);
        row("mail no at", RegleMail, "jean.dupont.orange.fr", false);
        row("mail no domain label", RegleMail, "jean@fr", false);
        row("mail digit in end", RegleMail, "jean@orange.f2", false);

        // Eight or eleven characters, any case; nine, or a digit among the first four, is refused.
        row("bic 8", RegleBIC, "BNPAFRPP", true);
        row("bic 11", RegleBIC, "BNPAFRPPXXX", true);
        row("bic lower case", RegleBIC, "bnpafrpp", true);
        row("bic 9", RegleBIC, "BNPAFRPPX", false);
        row("bic digit in bank", RegleBIC, "BNP1FRPP", false);

        // Spaces around the text are ignored and case does not matter, but inner spaces, wrong
        // check digits, two swapped digits, extra length or a letter inside the French number are
        // refused.
        row("iban fr", RegleIBAN, "FR7630006000011234567890189", true);
        row("iban fr trimmed", RegleIBAN, "  FR7630006000011234567890189 ", true);
        row("iban de", RegleIBAN, "DE89370400440532013000", true);
        row("iban lower case", RegleIBAN, "fr7630006000011234567890189", true);
        row("iban blanks", RegleIBAN, "FR76 3000 6000 0112 3456 7890 189", false);
        row("iban wrong check digits", RegleIBAN, "FR7630006000011234567890188", false);
        row("iban swapped digits", RegleIBAN, "FR7630006000011234567809189", false);
        row("iban too long", RegleIBAN, "FR76300060000112345678901891234567", false);
        row("iban letters where digits", RegleIBAN, "FR76300060A0011234567890189", false);
    }

    void regles()
    {
        QFETCH(Regle, regle);
        QFETCH(QString, text);
        QFETCH(bool, accepte);
        // The rule is called through its pointer.
        QCOMPARE(regle(text), accepte);
    }
};

QTEST_GUILESS_MAIN(TestRegleInscription)
#include "tst_RegleInscription.moc"
