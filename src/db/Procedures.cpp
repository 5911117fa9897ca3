// Stored procedures called by name, their inputs matched to the parameters they declare.
#include "db/detail/Statements.h"

namespace velora::db {

namespace {

QString upper(const QString &s)
{
    return s.trimmed().toUpper();
}

// Looks a procedure up once per trimmed, upper-cased name and keeps the result in the cache:
// whether it is selectable (type 1) and its input parameter names (type 0) in declared order. An
// unknown name throws, since the database is then taken not to match the program.
const ProcedureInfo &procedureInfo(Transaction &tr, QHash<QString, ProcedureInfo> &cache, const QString &name)
{
    const QString key = upper(name);
    auto it = cache.find(key);
    if (it != cache.end())
        return it.value();
    const auto proc = tr.selectOne(QStringLiteral("SELECT RDB$PROCEDURE_TYPE AS T FROM RDB$PROCEDURES "
                                                  "WHERE RDB$PROCEDURE_NAME = :N"),
                                   {{QStringLiteral("N"), key}});
    if (!proc)
        throw DbError(QStringLiteral("La procédure stockée %1 n'existe pas dans la base de données : la base "
                                     "ne correspond pas à la version attendue.")
                          .arg(key));
    ProcedureInfo info;
    info.selectable = proc->integer(QStringLiteral("T")) == 1;
    for (const Row &r :
         tr.select(QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME) AS P FROM RDB$PROCEDURE_PARAMETERS "
                                  "WHERE RDB$PROCEDURE_NAME = :N AND RDB$PARAMETER_TYPE = 0 "
                                  "ORDER BY RDB$PARAMETER_NUMBER"),
                   {{QStringLiteral("N"), key}}))
        info.inputs.append(r.text(QStringLiteral("P")));
    return cache.insert(key, info).value();
}

// Builds the call text with one named placeholder per declared input. For P with inputs A and B,
// the verb EXECUTE PROCEDURE gives EXECUTE PROCEDURE P(:A, :B); with no inputs there are no
// parentheses.
QString procedureCall(const QString &verb, const QString &name, const QStringList &inputs)
{
    QStringList placeholders;
    for (const QString &p : inputs)
        placeholders.append(u':' + p);
    QString sql = verb + upper(name);
    if (!inputs.isEmpty())
        sql += u'(' + placeholders.join(QStringLiteral(", ")) + u')';
    return sql;
}

// Every declared input gets an entry, NULL unless given, so bind finds a value for each
// placeholder. Given keys are matched upper-cased, and one the procedure does not declare throws.
Params normalisedInputs(const QString &name, const QStringList &declared, const Params &given)
{
    Params out;
    for (const QString &p : declared)
        out.insert(p, QVariant());
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QString key = it.key().toUpper();
        if (!declared.contains(key))
            throw DbError(QStringLiteral("La procédure %1 n'a pas de paramètre %2.").arg(upper(name), key));
        out.insert(key, it.value());
    }
    return out;
}

} // namespace

Row Transaction::executeProcedure(const QString &name, const Params &inputs)
{
    const auto &info = procedureInfo(*this, m_db.d->procedures, name);
    const Params values = normalisedInputs(name, info.inputs, inputs);
    // A selectable procedure is read as a select and yields its first row, or an empty Row when it
    // returns none. An executable one runs through EXECUTE PROCEDURE and returns its output row.
    if (info.selectable) {
        auto row = selectOne(procedureCall(QStringLiteral("SELECT * FROM "), name, info.inputs), values);
        return row ? *row : Row();
    }
    Statement st = prepare(procedureCall(QStringLiteral("EXECUTE PROCEDURE "), name, info.inputs));
    return st.executeReturning(values);
}

std::vector<Row> Transaction::selectProcedure(const QString &name, const Params &inputs)
{
    const auto &info = procedureInfo(*this, m_db.d->procedures, name);
    const Params values = normalisedInputs(name, info.inputs, inputs);
    return select(procedureCall(QStringLiteral("SELECT * FROM "), name, info.inputs), values);
}

} // namespace velora::db
