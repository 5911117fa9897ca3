// The registration record on a copy of the demo database: birth-place rules, address look-ups, the
// save's checks in their order, storing, and the choice of the client to register.
#include "base/Clock.h"
#include "clients/MInscrireClient.h"
#include "data/MBaseFactDev.h"
#include "support/DemoDatabase.h"
#include "support/ScriptedPort.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace velora;
using namespace Qt::StringLiterals;

using Casse = std::function<void(TMdInscrireClient &, QString &, DonneesBancaires &)>;
// Lets a Casse be held in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Casse)

namespace {

// The field named as the form labels it.
QString requis(const QString &libelle)
{
    // Builds the exact "required field" text for a label, <B> markup and quotes included, for
    // comparison with what the port recorded.
    return u"Le champ \"<B>"_s + libelle + u"</B>\" est obligatoire"_s;
}

// Records what the rules ask of the open window; its picker answers `commune`.
class Vue : public InscrireClientVue
{
public:
    // Control names passed to focusSur(), in call order.
    QStringList focus;
    // The last state given to communeNaissanceActive(). It stays nullopt until that call.
    std::optional<bool> active;
    // The label passed along with that state.
    QString libelle;
    // What the picker returns. Left as nullopt, the picker answers as if cancelled.
    std::optional<CommuneNaissance> commune;
    // Each filter text the picker was opened with, in order.
    QStringList filtres;
    std::optional<CommuneNaissance> choisirCommuneNaissance(const QString &filtre) override
    {
        filtres << filtre;
        return commune;
    }
    void focusSur(const QString &controle) override { focus << controle; }
    void communeNaissanceActive(bool a, const QString &l) override
    {
        active = a;
        libelle = l;
    }
};

// A port whose client picker answers from a queue.
class Port : public test::ScriptedPort
{
public:
    // Answers for selectClient(), taken from the front. A nullopt stands for a cancelled picker.
    QList<std::optional<ClientChoisi>> clients;
    std::optional<ClientChoisi> selectClient(RegleChoixClient) override
    {
        // An unscripted call throws, so a test that opens the picker more often than planned fails
        // instead of receiving a made-up client.
        if (clients.isEmpty())
            throw Error(u"client picker not scripted"_s);
        return clients.takeFirst();
    }
};

} // namespace

class TestInscrireClient : public QObject
{
    Q_OBJECT

    FixedClock m_clock{QDateTime(QDate(2024, 3, 20), QTime(14, 30))};
    // init() makes a fresh demo database copy for each test and data row, so saves and inserted
    // rows never reach another test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Port> m_ui;
    std::unique_ptr<TMdBaseFactDev> m_data;
    // Holds a reference to *m_data, so cleanup() destroys it first.
    std::unique_ptr<TMdInscrireClient> m_md;

    // A record that passes every check, for the client CL00010 (never registered).
    void remplir(TMdInscrireClient &md)
    {
        // 1 is a chosen civility. A new record opens with -1, which fails check 2.
        md.setValeur(u"CIVILITE"_s, 1);
        md.setValeur(u"NOMNAISSANCE"_s, u"DURAND"_s);
        md.setValeur(u"NOMUSAGE"_s, u"DURAND"_s);
        md.setValeur(u"PRENOMS"_s, u"Jean-Pierre"_s);
        md.setValeur(u"DATENAISSANCE"_s, QDate(1970, 5, 12));
        // The default birth country is France (99100), so a commune is required. PARIS resolves to
        // code 056 and département 75.
        md.setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"PARIS"_s);
        md.setValeur(u"TELEPHONEPORTABLE"_s, u"0612345678"_s);
        md.setValeur(u"ADRESSEMAIL"_s, u"jean.durand@orange.fr"_s);
        md.setValeur(u"NUMEROVOIE"_s, u"12"_s);
        md.setValeur(u"LETTREVOIE"_s, u"B"_s);
        md.setValeur(u"CODETYPEVOIE"_s, u"AV"_s);
        md.setValeur(u"LIBELLEVOIE"_s, u"de Paris"_s);
        // 94300 with VINCENNES is a pair the reference knows, and the check resolves it to
        // CODECOMMUNE 94080.
        md.setValeur(u"CODEPOSTAL"_s, u"94300"_s);
        md.setValeur(u"LIBELLECOMMUNE"_s, u"VINCENNES"_s);
    }
    // An IBAN, BIC and holder that pass checks 24 to 28. "25 iban checksum" alters only the IBAN's
    // last digit.
    static DonneesBancaires banque()
    {
        return {u"FR7630006000011234567890189"_s, u"BNPAFRPP"_s, u"Jean-Pierre Durand"_s};
    }
    // The text typed in the confirmation box. It equals ADRESSEMAIL from remplir exactly, case
    // included.
    static inline const QString Mail = u"jean.durand@orange.fr"_s;

private slots:
    // Runs before each test function and each data row, replacing the database copy, the port and
    // both models.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_ui = std::make_unique<Port>();
        m_data = std::make_unique<TMdBaseFactDev>(test::demoDatabase(*m_dir), *m_ui, m_clock);
        m_md = std::make_unique<TMdInscrireClient>(*m_data);
    }
    // m_md is released before m_data because it refers to it. m_dir and m_ui are replaced by the
    // next init().
    void cleanup()
    {
        m_md.reset();
        m_data.reset();
    }

    // Follows one record from opening through two saves, then reads it back through a separate
    // model.
    void nouveauEtRelu()
    {
        m_md->ouvrir(u"CL00010"_s);
        QVERIFY(m_md->estNouveau());
        // A new record starts born in France, with no civility (-1), postal-code forcing off ("F")
        // and no birth date.
        QCOMPARE(m_md->texte(u"CODEPAYSNAISSANCE"_s), u"99100"_s);
        QCOMPARE(m_md->texte(u"LIBPAYSNAISSANCE"_s), u"FRANCE"_s);
        QCOMPARE(m_md->civilite(), -1);
        QCOMPARE(m_md->texte(u"FORCER_CP"_s), u"F"_s);
        QVERIFY(!m_md->dateNaissance().isValid());

        remplir(*m_md);
        // nullopt means every check passed. The check also resolves the pair 94300 / VINCENNES to
        // CODECOMMUNE 94080.
        QCOMPARE(m_md->controler(Mail, banque()), std::nullopt);
        QCOMPARE(m_md->texte(u"CODECOMMUNE"_s), u"94080"_s);
        m_md->enregistrer();
        // Saved a second time: now an update of the same row.
        m_md->setValeur(u"PRENOMS"_s, u"Jean Pierre"_s);
        m_md->enregistrer();

        // A second model opened on the same client sees what the saves wrote to the database, not
        // the first model's fields.
        TMdInscrireClient relu(*m_data);
        relu.ouvrir(u"CL00010"_s);
        QVERIFY(!relu.estNouveau());
        QCOMPARE(relu.texte(u"PRENOMS"_s), u"Jean Pierre"_s);
        QCOMPARE(relu.dateNaissance(), QDate(1970, 5, 12));
        // PARIS, typed in remplir, was stored with its commune code and département.
        QCOMPARE(relu.texte(u"CODECOMMUNENAISSANCE"_s), u"056"_s);
        QCOMPARE(relu.texte(u"DEPARTEMENTNAISSANCE"_s), u"75"_s);
        QCOMPARE(relu.texte(u"ACTIF"_s), u"T"_s);
        QVERIFY(m_ui->errors().isEmpty());
    }

    // Each row starts from remplir()'s valid record and breaks one thing. controle is the number
    // of the first failing check, champ is the control given the focus, and message is the single
    // text shown.
    void controles_data()
    {
        QTest::addColumn<Casse>("casse");
        QTest::addColumn<int>("controle");
        QTest::addColumn<QString>("message"); // empty: none shown
        QTest::addColumn<QString>("champ");

        using namespace inscription;
        // Builds a Casse that sets one column to one value. The column name is converted once and
        // captured by value, so it outlives this function.
        const auto val = [](const char *colonne, QVariant v) {
            return Casse([c = QString::fromLatin1(colonne), v](TMdInscrireClient &md, QString &,
                                                               DonneesBancaires &) { md.setValeur(c, v); });
        };
        const auto s = [](QStringView v) { return v.toString(); };
        // Balloon messages are compared as "balloon " followed by the recorded text, which starts
        // with the control's name.
        QTest::newRow("1 street type")
            << val("CODETYPEVOIE", u"XYZ"_s) << 1 << u"balloon EdSAPTypeVoie: "_s + s(ValeurHorsListe)
            << u"EdSAPTypeVoie"_s;
        QTest::newRow("1 street letter")
            << val("LETTREVOIE", u"Z"_s) << 1 << u"balloon EdSAPLettreVoie: "_s + s(ValeurHorsListe)
            << u"EdSAPLettreVoie"_s;
        // -1 means no civility was chosen, the value a new record opens with.
        QTest::newRow("2 civility") << val("CIVILITE", -1) << 2 << s(CiviliteObligatoire) << u"RbCliCiv1"_s;
        // Blanks alone count as empty.
        QTest::newRow("3 birth name")
            << val("NOMNAISSANCE", u"  "_s) << 3 << requis(u"Nom de naissance"_s) << u"EdSAPNomNaiss"_s;
        QTest::newRow("4 birth name rule")
            << val("NOMNAISSANCE", u"DURAND2"_s) << 4 << s(NomNaissanceIncorrect) << u"EdSAPNomNaiss"_s;
        QTest::newRow("5 usage name")
            << val("NOMUSAGE", u""_s) << 5 << requis(u"Nom d'usage"_s) << u"EdSAPNomUsage"_s;
        QTest::newRow("6 usage name rule")
            << val("NOMUSAGE", u"-DURAND"_s) << 6 << s(NomUsageIncorrect) << u"EdSAPNomUsage"_s;
        QTest::newRow("7 first names")
            << val("PRENOMS", u""_s) << 7 << requis(u"Prénoms"_s) << u"EdSAPPrenoms"_s;
        QTest::newRow("8 first names rule")
            << val("PRENOMS", u"Jean_Pierre"_s) << 8 << s(PrenomIncorrect) << u"EdSAPPrenoms"_s;
        // Unlike in nomsAccentues, no accent question is recorded here: with the digit present,
        // only the first-name rule's message is shown.
        QTest::newRow("8 accents and digits")
            << val("PRENOMS", u"Raphaël2"_s) << 8 << s(PrenomIncorrect) << u"EdSAPPrenoms"_s;
        QTest::newRow("9 birth date")
            << val("DATENAISSANCE", QDate()) << 9 << s(DateNaissanceObligatoire) << u"EdSAPDateNaiss"_s;
        // One day after the fixed clock's date.
        QTest::newRow("9 birth date tomorrow") << val("DATENAISSANCE", QDate(2024, 3, 21)) << 9
                                               << s(DateNaissanceHorsLimites) << u"EdSAPDateNaiss"_s;
        // One day before the 1900 lower limit.
        QTest::newRow("9 birth date before 1900") << val("DATENAISSANCE", QDate(1899, 12, 31)) << 9
                                                  << s(DateNaissanceHorsLimites) << u"EdSAPDateNaiss"_s;
        QTest::newRow("10 birth country")
            << val("CODEPAYSNAISSANCE", u""_s) << 10 << requis(u"Pays de naissance"_s) << u"EdSAPPaysNaiss"_s;
        // The country is still FRANCE from the new record's default, so an empty commune fails
        // check 10 with its own message.
        QTest::newRow("10 born in France without commune")
            << val("LIBELLECOMMUNENAISSANCE", u""_s) << 10 << s(CommuneNaissanceObligatoire)
            << u"EdSAPCommuneNaiss"_s;
        QTest::newRow("11 telephone")
            << val("TELEPHONEPORTABLE", u" "_s) << 11 << requis(u"Téléphone portable"_s) << u"EdSAPTelPort"_s;
        QTest::newRow("12 telephone rule")
            << val("TELEPHONEPORTABLE", u"0512345678"_s) << 12 << s(TelephoneIncorrect) << u"EdSAPTelPort"_s;
        // The confirmation is cleared too, so only the empty address can be what fails.
        QTest::newRow("13 mail") << Casse([](TMdInscrireClient &md, QString &confirm, DonneesBancaires &) {
            md.setValeur(u"ADRESSEMAIL"_s, u""_s);
            confirm.clear();
        }) << 13 << requis(u"Courriel"_s)
                                 << u"EdSAPMail"_s;
        // The confirmation gets the same text, so the mismatch checks cannot be what fails.
        QTest::newRow("14 mail rule")
            << Casse([](TMdInscrireClient &md, QString &confirm, DonneesBancaires &) {
                   md.setValeur(u"ADRESSEMAIL"_s, u"jean@orange.france"_s);
                   confirm = u"jean@orange.france"_s;
               })
            << 14 << s(MailIncorrect) << u"EdSAPMail"_s;
        // A blank confirmation counts as missing.
        QTest::newRow("15 confirmation")
            << Casse([](TMdInscrireClient &, QString &confirm, DonneesBancaires &) { confirm = u" "_s; })
            << 15 << s(MailAConfirmer) << u"EdConfirmerMail"_s;
        // Only the first letter's case differs from ADRESSEMAIL, yet it is refused. The comparison
        // respects case, and the focus goes to the mail box, not the confirmation.
        QTest::newRow("16 confirmation case")
            << Casse([](TMdInscrireClient &, QString &confirm, DonneesBancaires &) {
                   confirm = u"Jean.durand@orange.fr"_s;
               })
            << 16 << s(MailsDifferents) << u"EdSAPMail"_s;
        // "00" and "00000" are all digits but zero. The next rows, "-5" and "1e5", fail the
        // digits-only rule even though they read as numbers.
        QTest::newRow("17 street number 00")
            << val("NUMEROVOIE", u"00"_s) << 17 << s(NumeroVoieZero) << u"EdSAPNumVoie"_s;
        QTest::newRow("17 street number 00000")
            << val("NUMEROVOIE", u"00000"_s) << 17 << s(NumeroVoieZero) << u"EdSAPNumVoie"_s;
        QTest::newRow("17 street number negative")
            << val("NUMEROVOIE", u"-5"_s) << 17 << s(NumeroVoieChiffres) << u"EdSAPNumVoie"_s;
        QTest::newRow("17 street number exponent")
            << val("NUMEROVOIE", u"1e5"_s) << 17 << s(NumeroVoieChiffres) << u"EdSAPNumVoie"_s;
        // LETTREVOIE stays "B" from remplir, so a letter without a number is what fails.
        QTest::newRow("18 letter without number")
            << val("NUMEROVOIE", u""_s) << 18 << s(NumeroVoieObligatoire) << u"EdSAPNumVoie"_s;
        // Number and letter stay from remplir while the street label is emptied. The lieu-dit that
        // is filled does not replace the label when a number is present.
        QTest::newRow("19 number without street")
            << Casse([](TMdInscrireClient &md, QString &, DonneesBancaires &) {
                   md.setValeur(u"LIBELLEVOIE"_s, u""_s);
                   md.setValeur(u"LIEUDIT"_s, u"Les Granges"_s);
               })
            << 19 << s(LibelleVoieObligatoire) << u"EdSAPLibelleVoie"_s;
        // With the number and letter empty and the label only a blank, check 20 reports the
        // address incomplete.
        QTest::newRow("20 nothing of the street")
            << Casse([](TMdInscrireClient &md, QString &, DonneesBancaires &) {
                   md.setValeur(u"NUMEROVOIE"_s, u""_s);
                   md.setValeur(u"LETTREVOIE"_s, u""_s);
                   md.setValeur(u"LIBELLEVOIE"_s, u" "_s);
               })
            << 20 << s(AdresseIncomplete) << u"EdSAPLibelleVoie"_s;
        QTest::newRow("21 postal code")
            << val("CODEPOSTAL", u""_s) << 21 << requis(u"Code postal"_s) << u"EdCodePostal"_s;
        // A letter in the postal code fails the same check number as an empty code, with a
        // different message.
        QTest::newRow("21 postal code not digits")
            << val("CODEPOSTAL", u"9430A"_s) << 21 << s(CodePostalIncorrect) << u"EdCodePostal"_s;
        QTest::newRow("22 commune") << val("LIBELLECOMMUNE", u""_s) << 22 << requis(u"Commune"_s)
                                    << u"EdVille"_s;
        // In adresse, 94240 is L'HAY-LES-ROSES, not VINCENNES as set by remplir, so the pair is
        // unknown.
        QTest::newRow("23 pair unknown")
            << val("CODEPOSTAL", u"94240"_s) << 23 << s(CodeInseeAdresseIntrouvable) << u"EdCodePostal"_s;
        // Forcing turns off look-ups while typing, but the save still checks the pair, so
        // "VINCENNE" with 94300 is refused.
        QTest::newRow("23 forced pair unknown")
            << Casse([](TMdInscrireClient &md, QString &, DonneesBancaires &) {
                   md.setForcerCP(true);
                   md.setValeur(u"LIBELLECOMMUNE"_s, u"VINCENNE"_s);
               })
            << 23 << s(CodeInseeAdresseIntrouvable) << u"EdCodePostal"_s;
        QTest::newRow("24 iban") << Casse([](TMdInscrireClient &, QString &, DonneesBancaires &b) {
            b.iban = u"  "_s;
        }) << 24 << s(IbanObligatoire)
                                 << u"EdSAPIBAN"_s;
        // Changing the last digit from 9 to 8 breaks the IBAN check digits, which the IBAN
        // standard computes modulo 97.
        QTest::newRow("25 iban checksum") << Casse([](TMdInscrireClient &, QString &, DonneesBancaires &b) {
            b.iban = u"FR7630006000011234567890188"_s;
        }) << 25 << s(IbanIncorrect) << u"EdSAPIBAN"_s;
        QTest::newRow("26 bic") << Casse([](TMdInscrireClient &, QString &, DonneesBancaires &b) {
            b.bic = u" "_s;
        }) << 26 << s(BicObligatoire)
                                << u"EdSAPBIC"_s;
        // Nine characters, where a BIC has 8 or 11.
        QTest::newRow("27 bic rule") << Casse([](TMdInscrireClient &, QString &, DonneesBancaires &b) {
            b.bic = u"BNPAFRPPX"_s;
        }) << 27 << s(BicIncorrect) << u"EdSAPBIC"_s;
        QTest::newRow("28 holder") << Casse([](TMdInscrireClient &, QString &, DonneesBancaires &b) {
            b.titulaire.clear();
        }) << 28 << s(TitulaireObligatoire)
                                   << u"EdSAPTitulaire"_s;

        // What the database cannot hold is refused first, naming the field and the character.
        const QString horsPage = u"Le champ « %1 » contient le caractère « %2 », que la base de données ne "
                                 u"peut pas enregistrer : remplacez-le (par exemple par la lettre sans "
                                 u"accent), puis recommencez."_s;
        // In horsPage, %1 is the field label and %2 the character. Here, %2 is the character's
        // code as four hex digits: U+0007 gives 0007.
        const QString invisible = u"Le champ « %1 » contient un caractère invisible (code U+%2) qui ne peut "
                                  u"pas être enregistré : retirez-le, puis recommencez."_s;
        // Number 0: these characters are refused before every numbered check, even though the rest
        // of remplir's record is valid.
        QTest::newRow("0 street outside Windows-1252")
            << val("LIBELLEVOIE", u"Łódź"_s) << 0 << horsPage.arg(u"Libellé de voie"_s, u"Ł"_s)
            << u"EdSAPLibelleVoie"_s;
        // The emoji lies outside the Basic Multilingual Plane, yet the message names it whole, not
        // as two surrogate halves.
        QTest::newRow("0 emoji") << val("COMPLEMENT", u"Bât. 😀"_s) << 0
                                 << horsPage.arg(u"Complément"_s, u"😀"_s) << u"EdSAPComplement"_s;
        QTest::newRow("0 control character")
            << val("NOMUSAGE", u"DU\u0007RAND"_s) << 0 << invisible.arg(u"Nom d'usage"_s, u"0007"_s)
            << u"EdSAPNomUsage"_s;
        // A NUL inside the holder is reported as invisible, with code 0000.
        QTest::newRow("0 NUL in holder") << Casse([](TMdInscrireClient &, QString &, DonneesBancaires &b) {
            b.titulaire = u"Jean"_s + QChar(0) + u"Durand"_s;
        }) << 0 << invisible.arg(u"Titulaire du compte"_s, u"0000"_s)
                                         << u"EdSAPTitulaire"_s;
        QTest::newRow("0 holder outside Windows-1252")
            << Casse(
                   [](TMdInscrireClient &, QString &, DonneesBancaires &b) { b.titulaire = u"Jan Łukasz"_s; })
            << 0 << horsPage.arg(u"Titulaire du compte"_s, u"Ł"_s) << u"EdSAPTitulaire"_s;
    }

    // Applies the row's breakage after remplir(), so one rule fails. It then checks the refusal's
    // number and control, that exactly one message was shown, and that no CLI_SAP row was written.
    void controles()
    {
        QFETCH(Casse, casse);
        QFETCH(int, controle);
        QFETCH(QString, message);
        QFETCH(QString, champ);

        m_md->ouvrir(u"CL00010"_s);
        remplir(*m_md);
        QString confirm = Mail;
        DonneesBancaires b = banque();
        casse(*m_md, confirm, b);

        const auto refus = m_md->controler(confirm, b);
        QVERIFY(refus);
        QCOMPARE(refus->controle, controle);
        QCOMPARE(refus->champ, champ);
        QStringList shown;
        // Balloon messages get the same "balloon " prefix as in the data rows.
        for (const auto &m : m_ui->shown)
            shown << (m.kind == u"balloon" ? u"balloon "_s + m.text : m.text);
        QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
        // Nothing stored.
        QVERIFY(!m_data->QrCliSAP(u"CL00010"_s));
    }

    // Typed country names: one found with commune entry off, one not found, and one found twice.
    void paysNaissance_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("erreur");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("libelle"); // LIBPAYSNAISSANCE after
        QTest::addColumn<QString>("code");    // CODEPAYSNAISSANCE after
        QTest::addColumn<bool>("communeActive");

        // SUISSE is known with commune entry off, so code 99140 is taken and the commune fields
        // are emptied and disabled.
        QTest::newRow("no commune") << "SUISSE" << QString() << false << "SUISSE"
                                    << "99140" << false;
        // Not found: the error is shown without aborting. The label is emptied, the code keeps the
        // default 99100, and the commune stays enabled.
        QTest::newRow("unknown") << "SUISS" << inscription::PaysInconnu.toString() << false << ""
                                 << "99100" << true;
        // Matches the two ATLANTIDE rows this test inserts. SilentAbort is thrown, FRANCE and
        // 99100 stay, and the focus returns to the country control.
        QTest::newRow("homonyms") << "ATLANTIDE" << inscription::PaysHomonymes.toString() << true << "FRANCE"
                                  << "99100" << true;
    }

    void paysNaissance()
    {
        QFETCH(QString, nom);
        QFETCH(QString, erreur);
        QFETCH(bool, refuse);
        QFETCH(QString, libelle);
        QFETCH(QString, code);
        QFETCH(bool, communeActive);

        // Inserted for every row. Each row gets a fresh database from init(), so these rows never
        // accumulate.
        m_data->db().execute(u"INSERT INTO SAP_PAYS_INSEE (COG, LIB_COG, SAISIE_COMMUNE) VALUES ('99901', "
                             u"'ATLANTIDE', 'F')"_s);
        m_data->db().execute(u"INSERT INTO SAP_PAYS_INSEE (COG, LIB_COG, SAISIE_COMMUNE) VALUES ('99902', "
                             u"'ATLANTIDE', 'T')"_s);
        Vue vue;
        m_md->ouvrir(u"CL00010"_s);
        m_md->setVue(&vue);
        // PARIS is set first so that the clearing of the commune, its code and its département can
        // be observed.
        m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"PARIS"_s);

        bool aborted = false;
        try {
            m_md->setValeur(u"LIBPAYSNAISSANCE"_s, nom);
        } catch (const SilentAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, refuse);
        QCOMPARE(m_ui->errors(), erreur.isEmpty() ? QStringList() : QStringList{erreur});
        QCOMPARE(m_md->texte(u"LIBPAYSNAISSANCE"_s), libelle);
        QCOMPARE(m_md->texte(u"CODEPAYSNAISSANCE"_s), code);
        QCOMPARE(m_md->communeNaissanceActive(), communeActive);
        if (!communeActive) {
            // Born abroad: no commune, code nor département.
            QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), QString());
            QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), QString());
            QCOMPARE(m_md->texte(u"DEPARTEMENTNAISSANCE"_s), QString());
            // When the commune is disabled, the view receives the commune label constant.
            QCOMPARE(vue.libelle, inscription::LibelleCommuneNaiss.toString());
        } else {
            // The commune was left alone, so PARIS's département remains.
            QCOMPARE(m_md->texte(u"DEPARTEMENTNAISSANCE"_s), u"75"_s);
        }
        if (refuse)
            QCOMPARE(vue.focus, QStringList{u"EdSAPPaysNaiss"_s});
    }

    // Typing a birth commune: a unique name is resolved, emptying clears both codes, a homonym is
    // refused until picked, and an unknown name is emptied.
    void communeNaissance()
    {
        // A homonym of an existing commune.
        m_data->db().execute(
            u"INSERT INTO SAP_COMMUNE (CODE, LIBELLE_COMMUNE, CODE_COMMUNE, CODE_DEPARTEMENT, "
            u"CODE_POSTAL, REFERENTIEL) VALUES ('97411', 'SAINT-DENIS', '411', '974', '97400', 'T')"_s);
        Vue vue;
        m_md->ouvrir(u"CL00010"_s);
        m_md->setVue(&vue);

        // L'HAY-LES-ROSES is unique in the reference, giving code 038 and département 94.
        m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"L'HAY-LES-ROSES"_s);
        QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), u"038"_s);
        QCOMPARE(m_md->texte(u"DEPARTEMENTNAISSANCE"_s), u"94"_s);

        m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u""_s);
        QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), QString());
        QCOMPARE(m_md->texte(u"DEPARTEMENTNAISSANCE"_s), QString());

        // Typed homonym: refused, the previous value stays.
        QVERIFY_THROWS_EXCEPTION(SilentAbort,
                                 m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"SAINT-DENIS"_s));
        // The error is shown and the field keeps its previous value, which is empty at this point.
        QCOMPARE(m_ui->errors(), QStringList{inscription::CommunesHomonymes.toString()});
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), QString());
        QCOMPARE(vue.focus, QStringList{u"EdSAPCommuneNaiss"_s});

        // Picked from the list: accepted with the picked codes.
        m_md->choisirCommuneNaissance(u"411"_s, u"SAINT-DENIS"_s, u"974"_s);
        // choisirCommuneNaissance stores the given code, label and département without the homonym
        // check.
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), u"SAINT-DENIS"_s);
        QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), u"411"_s);
        QCOMPARE(m_md->texte(u"DEPARTEMENTNAISSANCE"_s), u"974"_s);

        // Unknown with the window open: emptied and refused.
        m_ui->shown.clear();
        // shown was cleared just before, so errors() holds only this refusal.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"PARI"_s));
        QCOMPARE(m_ui->errors(), QStringList{inscription::CommuneInconnue.toString()});
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), QString());
        QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), QString());

        // Without a window the same text is emptied but the change goes through.
        m_md->setVue(nullptr);
        // Without a view, no SilentAbort is thrown. The unknown text is still emptied.
        m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"PARI"_s);
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), QString());

        // A detached rule lets the commune creation store what it likes.
        m_md->affecterCommuneNaissance(u"2A"_s, u"999"_s, u"NOUVELLE"_s);
        // affecterCommuneNaissance stores any département, code and label without a look-up.
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), u"NOUVELLE"_s);
        QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), u"999"_s);
    }

    // A homonym typed over a picked commune opens the picker on the typed text. If cancelled, the
    // earlier commune and code stay; if a commune is chosen, its codes are taken.
    void communeRetapee()
    {
        m_data->db().execute(
            u"INSERT INTO SAP_COMMUNE (CODE, LIBELLE_COMMUNE, CODE_COMMUNE, CODE_DEPARTEMENT, "
            u"CODE_POSTAL, REFERENTIEL) VALUES ('97411', 'SAINT-DENIS', '411', '974', '97400', 'T')"_s);
        Vue vue;
        m_md->ouvrir(u"CL00010"_s);
        m_md->setVue(&vue);
        m_md->choisirCommuneNaissance(u"056"_s, u"PARIS"_s, u"75"_s);

        // A homonym typed over a picked commune does not inherit its codes.
        QVERIFY_THROWS_EXCEPTION(SilentAbort,
                                 m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"SAINT-DENIS"_s));
        // PARIS and 056 from the earlier pick remain.
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), u"PARIS"_s);
        QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), u"056"_s);
        // The picker was opened with the typed text as its filter.
        QCOMPARE(vue.filtres, QStringList{u"SAINT-DENIS"_s});

        // With a choice in the picker opened on the typed text, the chosen one's codes.
        vue.commune = CommuneNaissance{u"97400"_s, u"97411"_s, u"SAINT-DENIS"_s, u"411"_s, u"974"_s};
        // Typed in lower case, the filter passed to the picker is upper case, and the stored label
        // is the picked commune's spelling.
        m_md->setValeur(u"LIBELLECOMMUNENAISSANCE"_s, u"saint-denis"_s);
        QCOMPARE(vue.filtres.last(), u"SAINT-DENIS"_s);
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNENAISSANCE"_s), u"SAINT-DENIS"_s);
        QCOMPARE(m_md->texte(u"CODECOMMUNENAISSANCE"_s), u"411"_s);
        QCOMPARE(m_md->texte(u"DEPARTEMENTNAISSANCE"_s), u"974"_s);
    }

    // Look-ups ignore case, accents and surrounding blanks, and store the reference's spelling and
    // code.
    void lieuxSansCasseNiAccents_data()
    {
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<QString>("libelle"); // the reference's spelling, stored
        QTest::addColumn<QString>("codeColonne");
        QTest::addColumn<QString>("code");

        QTest::newRow("commune lower case") << "LIBELLECOMMUNENAISSANCE"
                                            << "vincennes"
                                            << "VINCENNES"
                                            << "CODECOMMUNENAISSANCE"
                                            << "080";
        // The outer blanks, the ÿ and the è all still match the reference name.
        QTest::newRow("commune accents and blanks") << "LIBELLECOMMUNENAISSANCE"
                                                    << " L'Haÿ-lès-Roses "
                                                    << "L'HAY-LES-ROSES"
                                                    << "CODECOMMUNENAISSANCE"
                                                    << "038";
        QTest::newRow("country lower case") << "LIBPAYSNAISSANCE"
                                            << "allemagne"
                                            << "ALLEMAGNE"
                                            << "CODEPAYSNAISSANCE"
                                            << "99109";
        QTest::newRow("country accents") << "LIBPAYSNAISSANCE"
                                         << "Suède"
                                         << "SUEDE"
                                         << "CODEPAYSNAISSANCE"
                                         << "99104";
    }

    void lieuxSansCasseNiAccents()
    {
        QFETCH(QString, colonne);
        QFETCH(QString, saisie);
        QFETCH(QString, libelle);
        QFETCH(QString, codeColonne);
        QFETCH(QString, code);

        // A view is set so that a failed look-up would have a window to report to. No error is
        // expected.
        Vue vue;
        m_md->ouvrir(u"CL00010"_s);
        m_md->setVue(&vue);
        m_md->setValeur(colonne, saisie);
        QCOMPARE(m_ui->errors(), QStringList());
        QCOMPARE(m_md->texte(colonne), libelle);
        QCOMPARE(m_md->texte(codeColonne), code);
    }

    // Accented names are not refused outright: the user is asked whether to store them without
    // accents.
    void nomsAccentues_data()
    {
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<bool>("oui");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("stocke"); // empty: refused

        // %1 is the field label, %2 the typed text and %3 the text without accents. " | "
        // separates the two parts of the question as the port records them.
        const QString question = u"L'URSSAF attend le champ « %1 » sans accents : « %2 » ne peut pas être "
                                 u"transmis. | Voulez-vous le remplacer par « %3 » ?"_s;
        QTest::newRow("first name taken without accents")
            << "PRENOMS"
            << "Raphaël" << true << question.arg(u"Prénoms"_s, u"Raphaël"_s, u"Raphael"_s) << "Raphael";
        QTest::newRow("first name kept, refused")
            << "PRENOMS"
            << "Raphaël" << false << question.arg(u"Prénoms"_s, u"Raphaël"_s, u"Raphael"_s) << "";
        // The ligature Œ becomes the two letters OE, so the stored name is one character longer
        // than the typed one.
        QTest::newRow("birth name with a ligature")
            << "NOMNAISSANCE"
            << "LEFÈVRE-CŒUR" << true
            << question.arg(u"Nom de naissance"_s, u"LEFÈVRE-CŒUR"_s, u"LEFEVRE-COEUR"_s) << "LEFEVRE-COEUR";
    }

    void nomsAccentues()
    {
        QFETCH(QString, colonne);
        QFETCH(QString, saisie);
        QFETCH(bool, oui);
        QFETCH(QString, question);
        QFETCH(QString, stocke);

        m_md->ouvrir(u"CL00010"_s);
        remplir(*m_md);
        m_md->setValeur(colonne, saisie);
        // Scripts the answer to this exact question before the save check asks it.
        m_ui->repondre(question, oui);
        const auto refus = m_md->controler(Mail, banque());
        // Only the question is shown; no refusal message follows it.
        QCOMPARE(m_ui->shown.size(), 1);
        QCOMPARE(m_ui->questions(), QStringList{question});
        if (stocke.isEmpty()) {
            QVERIFY(refus);
            // The refused row is a first name, so the focus is on the first-name control.
            QCOMPARE(refus->champ, u"EdSAPPrenoms"_s);
            // On "no", the typed accented text is kept as it was.
            QCOMPARE(m_md->texte(colonne), saisie);
        } else {
            QCOMPARE(refus, std::nullopt);
            QCOMPARE(m_md->texte(colonne), stocke);
        }
    }

    // Typed values are adjusted instead of refused: spaces are removed, or the text is cut to the
    // field's length with an info message.
    void saisieAjustee_data()
    {
        QTest::addColumn<QString>("colonne");
        QTest::addColumn<QString>("saisie");
        QTest::addColumn<QString>("garde");
        QTest::addColumn<QString>("message"); // empty: none

        QTest::newRow("mobile in pairs") << "TELEPHONEPORTABLE"
                                         << "06 12 34 56 78"
                                         << "0612345678"
                                         << "";
        // "du Général Charles de Gaulle" is exactly 28 characters, so " prolongée" is cut off.
        QTest::newRow("street too long")
            << "LIBELLEVOIE"
            << "du Général Charles de Gaulle prolongée"
            << "du Général Charles de Gaulle"
            << "Le champ « Libellé de voie » est limité à 28 caractères : il a été coupé en « du Général "
               "Charles de Gaulle ».";
        // Six digits are cut to the first five.
        QTest::newRow("postal code too long")
            << "CODEPOSTAL"
            << "943000"
            << "94300"
            << "Le champ « Code postal » est limité à 5 caractères : il a été coupé en « 94300 ».";
    }

    void saisieAjustee()
    {
        QFETCH(QString, colonne);
        QFETCH(QString, saisie);
        QFETCH(QString, garde);
        QFETCH(QString, message);

        m_md->ouvrir(u"CL00010"_s);
        // The postal code goes through saisieCodePostal, the path the edit control uses, rather
        // than setValeur.
        if (colonne == u"CODEPOSTAL")
            m_md->saisieCodePostal(saisie); // as the postal-code edit gives it
        else
            m_md->setValeur(colonne, saisie);
        QCOMPARE(m_md->texte(colonne), garde);
        QCOMPARE(m_ui->infos(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void paysStockeSansCommune()
    {
        // A stored record born abroad opens with the commune controls disabled.
        m_data->db().execute(u"UPDATE CLI_SAP SET CODEPAYSNAISSANCE = '99140', LIBPAYSNAISSANCE = 'SUISSE' "
                             u"WHERE CLI_CODE = 'CL00008'"_s);
        Vue vue;
        // The view is set before opening, so opening itself reports the commune controls' state to
        // it.
        m_md->setVue(&vue);
        m_md->ouvrir(u"CL00008"_s);
        QVERIFY(!m_md->estNouveau());
        QVERIFY(!m_md->communeNaissanceActive());
        QCOMPARE(vue.active, std::optional<bool>(false));
        // Opening shows nothing to the user.
        QVERIFY(m_ui->shown.isEmpty());
    }

    // Address look-ups run in one sequence on one record, each step starting from what the
    // previous step left.
    void adresse()
    {
        m_md->ouvrir(u"CL00010"_s);

        // One commune for the postal code: filled at once.
        m_md->saisieCodePostal(u"94240"_s);
        // sortieCodePostal runs the look-up for the typed postal code. With one commune, the
        // commune label and its INSEE code are filled.
        auto r = m_md->sortieCodePostal();
        QCOMPARE(r.issue, ResultatRecherche::Un);
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNE"_s), u"L'HAY-LES-ROSES"_s);
        QCOMPARE(m_md->texte(u"CODECOMMUNE"_s), u"94038"_s);
        QVERIFY(m_md->trouve());

        // Several: the list, then the choice.
        m_md->saisieCodePostal(u"20100"_s);
        // trouve() turns false as soon as a new postal code is typed, before any look-up.
        QVERIFY(!m_md->trouve());
        r = m_md->sortieCodePostal();
        QCOMPARE(r.issue, ResultatRecherche::Plusieurs);
        QVERIFY(r.lignes.size() > 1);
        // Choosing a line from the list fills the commune from it and marks it found.
        m_md->choixVille(r.lignes.at(1));
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNE"_s), r.lignes.at(1).ville);
        QCOMPARE(m_md->texte(u"CODECOMMUNE"_s), r.lignes.at(1).codeInsee);
        QVERIFY(m_md->trouve());

        // None: the commune is emptied.
        m_md->saisieCodePostal(u"00000"_s);
        QCOMPARE(m_md->sortieCodePostal().issue, ResultatRecherche::Aucun);
        // With no match, the previous commune is emptied.
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNE"_s), QString());

        // A commune prefix with one postal code; the typed text stays.
        m_md->saisieVille(u"l'hay"_s);
        r = m_md->sortieVille();
        QCOMPARE(r.issue, ResultatRecherche::Un);
        QCOMPARE(m_md->texte(u"CODEPOSTAL"_s), u"94240"_s);
        // The typed commune text is not replaced by the reference name.
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNE"_s), u"l'hay"_s);

        // Several postal codes for the commune.
        m_md->saisieVille(u"SAINT-MAUR-DES"_s);
        r = m_md->sortieVille();
        QCOMPARE(r.issue, ResultatRecherche::Plusieurs);
        QCOMPARE(r.lignes.size(), size_t(3));
        // The third line's postal code is 94340.
        m_md->choixCodePostal(r.lignes.at(2));
        QCOMPARE(m_md->texte(u"CODEPOSTAL"_s), u"94340"_s);
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNE"_s), u"SAINT-MAUR-DES-FOSSES"_s);

        // Unknown commune: the user is asked; "no" sends the focus back.
        m_md->saisieVille(u"XYZ"_s);
        // Scripts "no" to the question, after which r.refocus asks the caller to return the focus
        // to the field.
        m_ui->answers.enqueue(false);
        r = m_md->sortieVille();
        QCOMPARE(r.issue, ResultatRecherche::Aucun);
        QVERIFY(r.refocus);
        // The question joins its two message parts with " | ".
        QCOMPARE(m_ui->questions(),
                 QStringList{inscription::AucunCodePostal + u" | "_s + inscription::ConfirmezSaisie});

        // Forced: no look-up at all.
        m_md->setForcerCP(true);
        m_md->saisieCodePostal(u"94240"_s);
        // Forcing skips the look-up entirely: no commune is filled and XYZ stays.
        QCOMPARE(m_md->sortieCodePostal().issue, ResultatRecherche::Aucun);
        QCOMPARE(m_md->texte(u"LIBELLECOMMUNE"_s), u"XYZ"_s);
    }

    // Runs the client picker through four calls (already registered, confirmed, declined,
    // cancelled), then with codes given directly.
    void choixClient()
    {
        // Registered, registration record without identifier, no record at all.
        m_ui->clients = {ClientChoisi{u"CL00001"_s, {}}, ClientChoisi{u"CL00008"_s, {}},
                         ClientChoisi{u"CL00010"_s, {}}, std::nullopt};
        // Two confirmation answers, used by the second and third calls. The first call stops at
        // its error before any question.
        m_ui->answers << true << false;
        // CL00001 is already registered, so the call gives an error and no result.
        QCOMPARE(ChoisirClientAInscrire(*m_data, *m_ui), std::nullopt);
        QCOMPARE(m_ui->errors(), QStringList{inscription::DejaInscrit.toString()});

        const auto choix = ChoisirClientAInscrire(*m_data, *m_ui);
        QVERIFY(choix);
        QCOMPARE(choix->code, u"CL00008"_s);
        // The company name is read so it can appear in the confirmation question.
        QVERIFY(!choix->raisoc.isEmpty());
        QCOMPARE(m_ui->questions().last(), inscription::ConfirmezInscription + choix->raisoc + u" ?"_s);

        QCOMPARE(ChoisirClientAInscrire(*m_data, *m_ui), std::nullopt); // answered no
        // Declining shows an info message that registration was abandoned.
        QCOMPARE(m_ui->infos(), QStringList{inscription::InscriptionAbandonnee.toString()});

        const int shown = m_ui->shown.size();
        QCOMPARE(ChoisirClientAInscrire(*m_data, *m_ui), std::nullopt); // picker cancelled
        // A cancelled picker shows nothing more.
        QCOMPARE(m_ui->shown.size(), shown);

        // A code given directly (the command line) skips the picker; an unknown one is refused.
        m_ui->answers << true;
        // A given code skips the picker but still asks for confirmation, which is answered yes.
        QCOMPARE(ChoisirClientAInscrire(*m_data, *m_ui, u"CL00010"_s)->code, u"CL00010"_s);
        QCOMPARE(ChoisirClientAInscrire(*m_data, *m_ui, u"ZZ"_s), std::nullopt);
        // The unknown-client message has the given code in place of %1.
        QCOMPARE(m_ui->errors().last(), inscription::ClientInconnu.toString().arg(u"ZZ"_s));
    }
};

QTEST_GUILESS_MAIN(TestInscrireClient)
#include "tst_InscrireClient.moc"
