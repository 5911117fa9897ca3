// Checks the generated reference data files against the table contract before any database sees
// them: one INSERT per line with the contract's columns, values that fit their column and the
// WIN1252 character set, unique keys, and the rows the birth place and address lookups rely on.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One contract column: its name, the most characters a value may have, and whether NULL is
// refused; loadSet checks length and character set only when size is above zero, so a size-0
// column is checked for presence and NULL alone.
struct Column
{
    QString name;
    int size; // characters; 0 for an integer column
    bool required;
};

// The columns every INSERT into the table must list, no more and no fewer, and the key columns
// whose values must not repeat across all loaded files of a set.
struct Table
{
    QList<Column> columns;
    // Column names whose values, joined with '|' in this order, form the uniqueness key; a NULL
    // part counts as empty text.
    QStringList key;
};

// Built once on first call as a function-local static and returned by reference, so an iterator
// from one call compares correctly with constEnd() from another, as loadSet does.
const QHash<QString, Table> &contract()
{
    // SAP_COMMUNE is keyed on CODE plus LIBELLE_COMMUNE, so two rows may share a CODE if their
    // labels differ; the status CODE has size 0 and is required, so it must be present and
    // non-NULL but its length is not checked.
    static const QHash<QString, Table> tables = {
        {u"SAP_COMMUNE"_s,
         {{{u"CODE"_s, 5, true},
           {u"LIBELLE_COMMUNE"_s, 64, true},
           {u"CODE_COMMUNE"_s, 3, false},
           {u"CODE_DEPARTEMENT"_s, 3, false},
           {u"CODE_POSTAL"_s, 50, false},
           {u"REFERENTIEL"_s, 1, false}},
          {u"CODE"_s, u"LIBELLE_COMMUNE"_s}}},
        {u"CODE_POSTAUX"_s,
         {{{u"CODE_POSTAL"_s, 10, true}, {u"VILLE"_s, 50, true}, {u"CODE_INSEE"_s, 5, false}},
          {u"CODE_POSTAL"_s, u"VILLE"_s}}},
        {u"SAP_PAYS_INSEE"_s,
         {{{u"COG"_s, 5, true}, {u"LIB_COG"_s, 50, true}, {u"SAISIE_COMMUNE"_s, 1, false}}, {u"COG"_s}}},
        {u"SAP_REF_PAYS_NAISS"_s,
         {{{u"CODE_INSEE"_s, 5, true},
           {u"LIBELLE"_s, 30, true},
           {u"CODE_INTERNE"_s, 6, false},
           {u"ORDRE_AFFICHAGE"_s, 0, false}},
          {u"CODE_INSEE"_s, u"LIBELLE"_s}}},
        {u"SAP_REF_CODE_VOIES"_s, {{{u"CODE"_s, 3, true}, {u"LIBELLE"_s, 30, false}}, {u"CODE"_s}}},
        {u"SAP_LETTRE_VOIE"_s, {{{u"CODE"_s, 1, true}, {u"LIBELLE"_s, 20, false}}, {u"CODE"_s}}},
        {u"SAP_REF_STATUT_DDE_PAIEMENT"_s,
         {{{u"CODE"_s, 0, true}, {u"STATUT"_s, 30, false}, {u"DESCRIPTION"_s, 250, false}}, {u"CODE"_s}}},
    };
    return tables;
}

bool fitsWin1252(const QString &text)
{
    // Characters Windows-1252 places in its 0x80–0x9F range; their Unicode values lie outside
    // 0xA0–0xFF, so the range tests alone would refuse them.
    static const QString extra = QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    for (QChar c : text) {
        // Each UTF-16 unit is tested on its own, so both halves of a surrogate pair fail and any
        // character outside the BMP is refused; tab, newline and 0x7F–0x9F fail too, and empty
        // text passes.
        const char16_t u = c.unicode();
        if (!((u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff) || extra.contains(c)))
            return false;
    }
    return true;
}

using Row = QHash<QString, std::optional<QString>>; // column -> value, nullopt for NULL

// One parsed statement, with columns and values in statement order; parseInsert does not compare
// their counts, loadSet does.
struct Insert
{
    QString table;
    QStringList columns;
    // Quoted strings with doubled quotes collapsed, nullopt for NULL, and integers kept as their
    // digits.
    QList<std::optional<QString>> values;
};

// Parses "INSERT INTO T (A, B) VALUES ('x''y', NULL, 12);" exactly; anything else is an error.
std::optional<Insert> parseInsert(const QString &line, QString *error)
{
    // The spacing must match exactly; lowercase names, extra spaces or a missing space before the
    // parenthesis make the line an error, and the end of the line is checked separately with
    // endsWith.
    static const QRegularExpression head(u"^INSERT INTO ([A-Z_0-9]+) \\(([A-Z_0-9, ]+)\\) VALUES \\("_s);
    const auto m = head.match(line);
    if (!m.hasMatch() || !line.endsWith(u");"_s)) {
        *error = u"not a single INSERT statement"_s;
        return std::nullopt;
    }
    // Columns split on ", " exactly: "A,B" stays one name and later fails the contract checks.
    Insert ins{m.captured(1), m.captured(2).split(u", "_s), {}};
    qsizetype i = m.capturedEnd();
    // end stops before the closing ");", so the loop scans only the value list; for "... VALUES
    // (1);" end is the index of ')'.
    const qsizetype end = line.size() - 2;
    // Each pass reads one value and then expects ", " unless it has reached end.
    while (i < end) {
        if (line[i] == u'\'') {
            QString text;
            for (++i;; ++i) {
                if (i >= end) {
                    *error = u"unterminated string"_s;
                    return std::nullopt;
                }
                if (line[i] == u'\'') {
                    // A doubled quote is one literal quote: 'x''y' appends x, then ', skips the
                    // second quote, then y, giving x'y.
                    if (i + 1 < end && line[i + 1] == u'\'') {
                        text += u'\'';
                        ++i;
                        continue;
                    }
                    // Step past the closing quote so the separator check starts after it.
                    ++i;
                    break;
                }
                text += line[i];
            }
            ins.values.append(text);
        } else if (line.mid(i, 4) == u"NULL"_s) {
            ins.values.append(std::nullopt);
            i += 4;
        } else {
            const qsizetype start = i;
            // A minus sign is taken only as the first character, and there is no decimal point: in
            // 1.5 the scan stops at '.', which then fails the separator check.
            while (i < end && (line[i].isDigit() || (i == start && line[i] == u'-')))
                ++i;
            // Nothing was consumed, so the character starts no string, NULL or integer.
            if (i == start) {
                *error = u"unexpected value at column %1"_s.arg(start);
                return std::nullopt;
            }
            ins.values.append(line.mid(start, i - start));
        }
        if (i < end) {
            if (line.mid(i, 2) != u", "_s) {
                *error = u"expected \", \" at column %1"_s.arg(i);
                return std::nullopt;
            }
            i += 2;
        }
    }
    return ins;
}

// Loads every file of the given folders, in name order, checking each line against the contract;
// returns the first fault found, or an empty text.
QString loadSet(const QStringList &folders, QHash<QString, QList<Row>> &rows)
{
    // Keys seen so far per table, across every folder, so a key repeated between "common" and the
    // chosen set is refused too.
    QHash<QString, QSet<QString>> keys;
    // Root taken from the environment; files lie under db/reference/<folder>.
    const QDir base(qEnvironmentVariable("VELORA_SOURCE_DIR") + u"/db/reference"_s);
    for (const QString &folder : folders) {
        const QDir dir(base.filePath(folder));
        // Only .sql files, in name order, so faults are always reported in the same order and rows
        // keep load order.
        const QStringList files = dir.entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
        // An empty folder counts as a fault rather than as nothing to check.
        if (files.isEmpty())
            return u"no SQL file in "_s + dir.path();
        for (const QString &file : files) {
            QFile f(dir.filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                return u"cannot read "_s + f.fileName();
            // Split on '\n' only: a CRLF line keeps its '\r', no longer ends with ");" and fails
            // to parse.
            const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
            for (qsizetype n = 0; n < lines.size(); ++n) {
                const QString &line = lines[n];
                // Only the empty piece after the final newline is skipped; an empty line anywhere
                // else fails to parse.
                if (line.isEmpty() && n == lines.size() - 1)
                    break;
                // Location prefix "folder/file:line: " with a 1-based line number.
                const QString where = u"%1/%2:%3: "_s.arg(folder, file).arg(n + 1);
                QString error;
                const auto ins = parseInsert(line, &error);
                if (!ins)
                    return where + error;
                const auto t = contract().constFind(ins->table);
                if (t == contract().constEnd())
                    return where + u"unknown table "_s + ins->table;
                if (ins->values.size() != ins->columns.size())
                    return where +
                           u"%1 columns, %2 values"_s.arg(ins->columns.size()).arg(ins->values.size());
                Row row;
                // A column listed twice overwrites its first value, leaving the row smaller; the
                // size check below reports that.
                for (qsizetype c = 0; c < ins->columns.size(); ++c)
                    row.insert(ins->columns[c], ins->values[c]);
                for (const Column &col : t->columns) {
                    if (!row.contains(col.name))
                        return where + u"column "_s + col.name + u" missing"_s;
                    const auto &v = row[col.name];
                    if (!v) {
                        if (col.required)
                            return where + col.name + u" is required"_s;
                        continue;
                    }
                    // Length is counted in UTF-16 units; for LIBELLE in SAP_REF_PAYS_NAISS a
                    // 31-character value fails.
                    if (col.size > 0 && (v->size() > col.size || !fitsWin1252(*v)))
                        return where +
                               u"%1 '%2' exceeds %3 characters or WIN1252"_s.arg(col.name, *v).arg(col.size);
                }
                // Every contract column was found, so a larger row can only hold names outside the
                // contract.
                if (row.size() != t->columns.size())
                    return where + u"columns outside the contract"_s;
                QStringList key;
                for (const QString &k : t->key)
                    key << row[k].value_or(QString());
                if (keys[ins->table].contains(key.join(u'|')))
                    return where + u"duplicate key "_s + key.join(u'|');
                keys[ins->table].insert(key.join(u'|'));
                // Rows accumulate in load order, "common" first.
                rows[ins->table].append(row);
            }
        }
    }
    // Empty text means every line of every file passed.
    return {};
}

// A NULL or absent column reads as "<NULL>", so comparisons fail with a visible marker instead of
// an empty string.
QString value(const Row &row, const QString &column)
{
    return row.value(column).value_or(u"<NULL>"_s);
}

} // namespace

class TstReferenceData : public QObject
{
    Q_OBJECT

private slots:
    void referenceSet_data()
    {
        QTest::addColumn<QString>("folder");
        // Each data row checks "common" together with one set, so both sets must be complete on
        // their own.
        QTest::newRow("full") << u"full"_s;
        QTest::newRow("small") << u"small"_s;
    }

    // Every file parses and fits the contract (checked while loading); then the rows the lookups
    // depend on are there and consistent with one another.
    void referenceSet()
    {
        QFETCH(QString, folder);
        QHash<QString, QList<Row>> rows;
        const QString fault = loadSet({u"common"_s, folder}, rows);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        // Exactly one country may allow entering a commune, and it must be 99100 FRANCE.
        QStringList enteredCommune;
        for (const Row &r : rows[u"SAP_PAYS_INSEE"_s])
            if (value(r, u"SAISIE_COMMUNE"_s) == u"T"_s)
                enteredCommune << value(r, u"COG"_s) + u' ' + value(r, u"LIB_COG"_s);
        QCOMPARE(enteredCommune, QStringList{u"99100 FRANCE"_s});

        const auto &birthCountries = rows[u"SAP_REF_PAYS_NAISS"_s];
        // min_element returns the first of equal smallest orders; a NULL order reads "<NULL>",
        // whose toInt() is 0, so it sorts as 0; an empty table gives end() and fails the next
        // check.
        const auto first =
            std::min_element(birthCountries.begin(), birthCountries.end(), [](auto &a, auto &b) {
                return value(a, u"ORDRE_AFFICHAGE"_s).toInt() < value(b, u"ORDRE_AFFICHAGE"_s).toInt();
            });
        QVERIFY(first != birthCountries.end());
        QCOMPARE(value(*first, u"CODE_INSEE"_s), u"99100"_s);

        QSet<QString> statuses;
        for (const Row &r : rows[u"SAP_REF_STATUT_DDE_PAIEMENT"_s])
            statuses << value(r, u"CODE"_s);
        // These status codes must exist; other codes may exist as well.
        for (const char *code : {"10", "20", "30", "40", "50", "60", "70", "110", "111", "112", "120"})
            QVERIFY2(statuses.contains(QLatin1String(code)), code);

        QHash<QString, Row> communes;
        for (const Row &r : rows[u"SAP_COMMUNE"_s]) {
            const QString code = value(r, u"CODE"_s);
            // The INSEE code splits into département and commune number the way URSSAF reads it.
            QVERIFY2(code.startsWith(value(r, u"CODE_DEPARTEMENT"_s)), qPrintable(code));
            // The commune number is the last three characters: 75120 gives 120.
            QCOMPARE(value(r, u"CODE_COMMUNE"_s), code.right(3));
            QCOMPARE(value(r, u"REFERENTIEL"_s), u"T"_s);
            communes.insert(code, r);
        }
        // Each postal row's INSEE code must name a loaded commune; a NULL one reads "<NULL>" and
        // fails.
        for (const Row &r : rows[u"CODE_POSTAUX"_s])
            QVERIFY2(communes.contains(value(r, u"CODE_INSEE"_s)), qPrintable(value(r, u"CODE_INSEE"_s)));

        const struct
        {
            const char *code, *name, *departement;
        } expected[] = {{"75056", "PARIS", "75"},           {"75120", "PARIS 20E ARRONDISSEMENT", "75"},
                        {"2A004", "AJACCIO", "2A"},         {"2B033", "BASTIA", "2B"},
                        {"94038", "L'HAY-LES-ROSES", "94"}, {"95313", "L'ISLE-ADAM", "95"}};
        for (const auto &e : expected) {
            const QString code = QLatin1String(e.code);
            QVERIFY2(communes.contains(code), e.code);
            QCOMPARE(value(communes[code], u"LIBELLE_COMMUNE"_s), QString::fromUtf8(e.name));
            QCOMPARE(value(communes[code], u"CODE_DEPARTEMENT"_s), QLatin1String(e.departement));
        }

        // Keyed by postal code, a space and the city; the contract key on CODE_POSTAL and VILLE
        // keeps one row per entry.
        QHash<QString, QString> inseeOfAddress;
        for (const Row &r : rows[u"CODE_POSTAUX"_s])
            inseeOfAddress.insert(value(r, u"CODE_POSTAL"_s) + u' ' + value(r, u"VILLE"_s),
                                  value(r, u"CODE_INSEE"_s));
        // QHash::value returns empty text for an absent address, so the comparison fails showing
        // it.
        QCOMPARE(inseeOfAddress.value(u"75001 PARIS"_s), u"75101"_s);
        QCOMPARE(inseeOfAddress.value(u"94240 L'HAY-LES-ROSES"_s), u"94038"_s);
        QCOMPARE(inseeOfAddress.value(u"13005 MARSEILLE"_s), u"13205"_s);
    }
};

// No QApplication is created; only files are read.
QTEST_APPLESS_MAIN(TstReferenceData)
#include "tst_ReferenceData.moc"
