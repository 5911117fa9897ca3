// The wire text of the URSSAF bodies, the reading of answers and the dates of the JSON bodies.
#include "base/Error.h"
#include "urssaf/JsonText.h"
#include "urssaf/UClasses.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace velora;

namespace {

// Joins the literals with CRLF, the line break jsonText puts between lines, so an expected
// indented text can be written one line per literal; the last line gets no trailing break.
QString lines(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *l : list)
        out << QString::fromUtf8(l);
    return out.join(u"\r\n"_s);
}

} // namespace

// Covers the text writer (jsonText, jsonValueText, jsonNumberText), the answer readers (parseJson,
// the member and identifier helpers, jsonErrors) and the date helpers of the JSON bodies, each
// through fixed inputs and exact expected strings.
class TestJsonText : public QObject
{
    Q_OBJECT

private slots:
    // One invoice with one line, built in a chosen member order, must come out with one blank of
    // indentation per level, members in insertion order, whole amounts without decimals (0.0 gives
    // 0, 21.0 gives 21) and 12.346 kept to three decimals.
    void paymentRequestBody()
    {
        JsonValue line = JsonValue::object();
        line["codeActivite"] = "100A001";
        line["codeNature"] = 60;
        line["quantite"] = 2.5;
        line["unite"] = "HEURE";
        line["mntUnitaireTTC"] = 12.346;
        line["mntPrestationTTC"] = 52.5;
        line["mntPrestationHT"] = 21.0;
        line["mntPrestationTVA"] = 0;
        line["complement1"] = jsonString(u"Ménage \"cuisine\" \\ entrée"_s);
        line["complement2"] = "";
        JsonValue invoice = JsonValue::object();
        invoice["idTiersFacturation"] = "Velora";
        invoice["mntAcompte"] = 0.0;
        invoice["dateVersementAcompte"] = "";
        invoice["inputPrestations"] = JsonValue::array({line});
        // An empty array member stays "[]" on its own line instead of opening and closing over two
        // lines.
        invoice["vide"] = JsonValue::array();
        const JsonValue body = JsonValue::array({invoice});

        QCOMPARE(jsonText(body), lines({
                                     "[",
                                     " {",
                                     "  \"idTiersFacturation\": \"Velora\",",
                                     "  \"mntAcompte\": 0,",
                                     "  \"dateVersementAcompte\": \"\",",
                                     "  \"inputPrestations\": [",
                                     "   {",
                                     "    \"codeActivite\": \"100A001\",",
                                     "    \"codeNature\": 60,",
                                     "    \"quantite\": 2.5,",
                                     "    \"unite\": \"HEURE\",",
                                     "    \"mntUnitaireTTC\": 12.346,",
                                     "    \"mntPrestationTTC\": 52.5,",
                                     "    \"mntPrestationHT\": 21,",
                                     "    \"mntPrestationTVA\": 0,",
                                     "    \"complement1\": \"Ménage \\\"cuisine\\\" \\\\ entrée\",",
                                     "    \"complement2\": \"\"",
                                     "   }",
                                     "  ],",
                                     "  \"vide\": []",
                                     " }",
                                     "]",
                                 }));
        // An empty array at the top level gives the two brackets only, with no line break.
        QCOMPARE(jsonText(JsonValue::array()), u"[]"_s);
    }

    void registrationBody()
    {
        // Members in insertion order, not sorted; nested objects indented one more blank.
        JsonValue body = JsonValue::object();
        body["adresseMail"] = "jeanne@exemple.fr";
        // Indexing an absent member twice creates the nested object on the fly, as the expected
        // text shows.
        body["adressePostale"]["codeCommune"] = "01004";
        body["adressePostale"]["numeroVoie"] = 12;
        body["adressePostale"]["libelleCommune"] = jsonString(u"Ambérieu-en-Bugey"_s);
        body["civilite"] = "2";
        body["lieuNaissance"]["codePaysNaissance"] = "99350";
        body["prenoms"] = jsonString(u"Jeanne Zoé"_s);

        QCOMPARE(jsonText(body), lines({
                                     "{",
                                     " \"adresseMail\": \"jeanne@exemple.fr\",",
                                     " \"adressePostale\": {",
                                     "  \"codeCommune\": \"01004\",",
                                     "  \"numeroVoie\": 12,",
                                     "  \"libelleCommune\": \"Ambérieu-en-Bugey\"",
                                     " },",
                                     " \"civilite\": \"2\",",
                                     " \"lieuNaissance\": {",
                                     "  \"codePaysNaissance\": \"99350\"",
                                     " },",
                                     " \"prenoms\": \"Jeanne Zoé\"",
                                     "}",
                                 }));
    }

    // Each row pairs a double with the exact text the writer must give; "binary noise" is the
    // double 0.30000000000000004, written 0.3, and 1e15 must stay in plain digits with no
    // exponent.
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 52.5 << u"52.5"_s;
        QTest::newRow("whole") << 21.0 << u"21"_s;
        QTest::newRow("zero") << 0.0 << u"0"_s;
        // Negative zero loses its sign, so an amount never shows as -0.
        QTest::newRow("negative zero") << -0.0 << u"0"_s;
        QTest::newRow("three decimals") << 12.346 << u"12.346"_s;
        QTest::newRow("binary noise") << 0.1 + 0.2 << u"0.3"_s;
        QTest::newRow("large amount") << 1234567.89 << u"1234567.89"_s;
        QTest::newRow("small") << 0.005 << u"0.005"_s;
        QTest::newRow("negative") << -3.25 << u"-3.25"_s;
        QTest::newRow("huge") << 1e15 << u"1000000000000000"_s;
    }

    // The standalone number text and the number written as a whole JSON value must agree for every
    // row.
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(jsonNumberText(value), text);
        QCOMPARE(jsonText(JsonValue(value)), text);
    }

    // NaN has no JSON form, so the writer throws Error instead of producing text.
    void notANumberIsRefused() { QVERIFY_THROWS_EXCEPTION(Error, jsonNumberText(std::nan(""))); }

    void controlCharactersAreEscaped()
    {
        QCOMPARE(jsonValueText(JsonValue("a\tb\nc\x01")), u"\"a\\tb\\nc\\u0001\""_s);
    }

    // jsonMemberText gives the raw JSON text of a member (strings keep their quotes, 52.50 comes
    // back as 52.5); jsonMemberId gives that text with every double quote removed, so escaped
    // quotes leave their backslashes and an object loses its inner quotes.
    void answerMembers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        const QByteArray element = "{\"idDemandePaiement\":\"a1-b2\",\"statut\":\"10\",\"mnt\":52.50,"
                                   "\"code\":\"ERR_CONTACT\",\"message\":\"Le numéro \\\"06\\\" est pris\","
                                   "\"statutObjet\":{\"code\":\"70\",\"libelle\":\"Payée\"},\"vide\":[]}";
        QTest::newRow("identifier") << element << u"idDemandePaiement"_s << u"\"a1-b2\""_s << u"a1-b2"_s;
        QTest::newRow("status") << element << u"statut"_s << u"\"10\""_s << u"10"_s;
        QTest::newRow("code keeps its quotes")
            << element << u"code"_s << u"\"ERR_CONTACT\""_s << u"ERR_CONTACT"_s;
        QTest::newRow("message with quotes")
            << element << u"message"_s << u"\"Le numéro \\\"06\\\" est pris\""_s
            << u"Le numéro \\06\\ est pris"_s;
        QTest::newRow("number") << element << u"mnt"_s << u"52.5"_s << u"52.5"_s;
        QTest::newRow("object") << element << u"statutObjet"_s << u"{\"code\":\"70\",\"libelle\":\"Payée\"}"_s
                                << u"{code:70,libelle:Payée}"_s;
        QTest::newRow("empty array") << element << u"vide"_s << u"[]"_s << u"[]"_s;
        // An absent member and a root that is an array rather than an object both give a null
        // string from each helper.
        QTest::newRow("missing") << element << u"description"_s << QString() << QString();
        QTest::newRow("not an object") << QByteArray("[1,2]") << u"code"_s << QString() << QString();
    }

    void answerMembers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, member);
        QFETCH(QString, text);
        QFETCH(QString, id);
        // Every row, including the array one, must parse; only the member lookups differ.
        const std::optional<JsonValue> json = parseJson(answer);
        QVERIFY(json);
        QCOMPARE(jsonMemberText(*json, member.toStdString()), text);
        QCOMPARE(jsonMemberId(*json, member.toStdString()), id);
    }

    // jsonMemberTextAt answers only when the member at that position carries the asked name:
    // position 0 holds dateVirement, so asking mntVirement there gives nothing, and position 2
    // lies past the last member.
    void memberByPosition()
    {
        const JsonValue virement = *parseJson("{\"dateVirement\":\"2024-04-10\",\"mntVirement\":52.5}");
        QCOMPARE(jsonMemberTextAt(virement, 0, "dateVirement"), u"\"2024-04-10\""_s);
        QCOMPARE(jsonMemberTextAt(virement, 0, "mntVirement"), QString());
        QCOMPARE(jsonMemberTextAt(virement, 1, "mntVirement"), u"52.5"_s);
        QCOMPARE(jsonMemberTextAt(virement, 2, "mntVirement"), QString());
    }

    // jsonErrors finds the list under "errors" or "Errors" and returns a pointer only when it is
    // an array; -1 stands for a null pointer in the count column.
    void errorList_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<int>("count"); // -1: no error list
        QTest::newRow("absent") << QByteArray("{\"statut\":\"10\"}") << -1;
        QTest::newRow("empty") << QByteArray("{\"errors\":[]}") << 0;
        QTest::newRow("lower case") << QByteArray("{\"errors\":[{\"code\":\"A\"},{\"code\":\"B\"}]}") << 2;
        QTest::newRow("capitalised") << QByteArray("{\"Errors\":[{\"code\":\"A\"}]}") << 1;
        QTest::newRow("not an array") << QByteArray("{\"errors\":{\"code\":\"A\"}}") << -1;
    }

    void errorList()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, count);
        const JsonValue parsed = *parseJson(element);
        const JsonValue *errors = jsonErrors(parsed);
        // A null pointer is mapped to -1 so absent and non-array lists compare with the sentinel.
        QCOMPARE(errors ? static_cast<int>(errors->size()) : -1, count);
    }

    // Empty input, an HTML page and a cut-off array are all refused with an empty optional, never
    // a partial value.
    void parsing()
    {
        for (const QByteArray &bad : {QByteArray(), QByteArray("<html><body>502</body></html>"),
                                      QByteArray("[{\"idDemandePaiement\":\"a1")})
            QVERIFY2(!parseJson(bad), bad.constData());
        // The order of an answer's members survives reading and writing.
        const QByteArray answer = "{\"z\":1,\"a\":[],\"m\":{\"y\":\"é\",\"b\":2.50}}";
        // jsonValueText writes compactly with no blanks, unlike jsonText, and rewrites 2.50 as 2.5
        // while keeping members in their read order.
        QCOMPARE(jsonValueText(*parseJson(answer)), u"{\"z\":1,\"a\":[],\"m\":{\"y\":\"é\",\"b\":2.5}}"_s);
    }

    // Exactly kMaxJsonDepth levels are read and one more is refused, whether arrays, objects or a
    // deep value inside a member; brackets inside a string do not count, even with an escaped
    // quote before the closing one.
    void nestingBeyondTheLimitIsNotRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        // nested(n) gives n opening brackets followed by n closing ones, a nesting of exactly n
        // levels.
        auto nested = [](int depth) -> QByteArray { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        QTest::newRow("at the limit") << nested(kMaxJsonDepth) << true;
        QTest::newRow("one beyond") << nested(kMaxJsonDepth + 1) << false;
        QTest::newRow("80000 levels in a member")
            << QByteArray("{\"idClient\":" + QByteArray(80000, '[') + QByteArray(80000, ']') + "}") << false;
        // Each '{' becomes '{"a":', so the text holds 100 objects nested through member "a" around
        // the number 1.
        QTest::newRow("objects") << QByteArray(QByteArray(100, '{').replace("{", "{\"a\":") + "1" +
                                               QByteArray(100, '}'))
                                 << false;
        QTest::newRow("brackets inside strings are text")
            << QByteArray("{\"a\":\"" + QByteArray(200, '[') + "\\\"\"}") << true;
    }

    void nestingBeyondTheLimitIsNotRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        const std::optional<JsonValue> json = parseJson(text);
        QCOMPARE(json.has_value(), read);
        // Whatever is accepted must also be writable back to non-empty text.
        if (json)
            QVERIFY(!jsonValueText(*json).isEmpty()); // a value read can be written back
    }

    // jsonIdentifier gives a string member with escapes decoded and surrounding blanks trimmed;
    // null, booleans, numbers, objects and an empty string give no identifier.
    void identifiers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("identifier"); // null: none
        QTest::newRow("string") << QByteArray("\"a1-b2\"") << u"a1-b2"_s;
        QTest::newRow("escapes decoded") << QByteArray("\"a\\u0031\\/b\"") << u"a1/b"_s;
        QTest::newRow("blanks around") << QByteArray("\" x \"") << u"x"_s;
        QTest::newRow("null") << QByteArray("null") << QString();
        QTest::newRow("false") << QByteArray("false") << QString();
        QTest::newRow("number") << QByteArray("12") << QString();
        QTest::newRow("object") << QByteArray("{\"id\":\"x\"}") << QString();
        QTest::newRow("empty") << QByteArray("\"\"") << QString();
    }

    void identifiers()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, identifier);
        const JsonValue answer = *parseJson("{\"idClient\":" + value + "}");
        // value_or maps "no identifier" to a null string so it compares with the null rows; an
        // absent member must give an empty optional.
        QCOMPARE(jsonIdentifier(answer, "idClient").value_or(QString()), identifier);
        QVERIFY(!jsonIdentifier(answer, "absent"));
    }

    // FormaterDateJSON and the start variant drop the time of day and write midnight in UTC form,
    // the end variant writes 23:59:59 of that day, a year below 1000 is not padded to four digits,
    // and an invalid date gives an empty string.
    void dates()
    {
        const QDateTime lateEvening(QDate(2023, 12, 31), QTime(23, 30, 15));
        QCOMPARE(FormaterDateJSON(lateEvening), u"2023-12-31T00:00:00Z"_s);
        QCOMPARE(FormaterDateJSONInfosDdeDebut(lateEvening), u"2023-12-31T00:00:00Z"_s);
        QCOMPARE(FormaterDateJSONInfosDdeFin(QDateTime(QDate(2023, 12, 31), QTime(0, 0))),
                 u"2023-12-31T23:59:59Z"_s);
        QCOMPARE(FormaterDateJSON(QDate(2024, 3, 5)), u"2024-03-05T00:00:00Z"_s);
        QCOMPARE(FormaterDateJSON(QDate(987, 1, 2)), u"987-01-02T00:00:00Z"_s);
        QCOMPARE(FormaterDateJSON(QDate()), QString());
    }

    // ExtraireDateJSON takes a plain date, a date followed by a time or a date in quotes; empty
    // text, an impossible day of February and a word all make it throw Error.
    void extractedDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: the reading fails
        QTest::newRow("date") << u"2024-03-05"_s << QDate(2024, 3, 5);
        QTest::newRow("with time") << u"2024-03-05T10:00:00Z"_s << QDate(2024, 3, 5);
        QTest::newRow("quoted") << u"\"2024-04-10\""_s << QDate(2024, 4, 10);
        QTest::newRow("empty") << QString() << QDate();
        QTest::newRow("not a date") << u"2024-02-30"_s << QDate();
        QTest::newRow("text") << u"demain"_s << QDate();
    }

    void extractedDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        if (date.isValid())
            QCOMPARE(ExtraireDateJSON(text), date);
        else
            QVERIFY_THROWS_EXCEPTION(Error, ExtraireDateJSON(text));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_JsonText.moc"
