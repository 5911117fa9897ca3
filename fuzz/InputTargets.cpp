// What users and the host's records type in: the data file of `register --from`, the recurrence of
// an appointment, and dates typed into a field or on the command line.
#include "FuzzEntries.h"
#include "Harness.h"

#include "base/UStdDate.h"
#include "cli/CliOptions.h"
#include "cli/FichierInscription.h"
#include "clients/ChampsInscription.h"
#include "planning/URecurrence.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace velora::fuzz {

namespace {

// Invalid UTF-8 is converted with replacement characters, so every byte sequence yields some text.
QString textOf(const std::uint8_t *data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace

// A refusal must start with the command's name. An accepted file may hold only keys that the
// registration form knows.
int registerFile(const std::uint8_t *data, std::size_t size)
{
    cli::ValeursInscription valeurs;
    const QString error = cli::lireValeursInscription(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), u"client.txt"_s, valeurs);
    if (!error.isEmpty()) {
        if (!error.startsWith(u"register : "_s))
            fault("refusal without the command's name", error);
        return 0;
    }
    for (const auto &[cle, valeur] : valeurs)
        if (!ClesSaisiesInscription().contains(cle))
            fault("unknown key read", cle);
    return 0;
}

int recurrenceRule(const std::uint8_t *data, std::size_t size)
{
    const QString recurrency = textOf(data, size);
    const QDate debut(2024, 3, 4);
    // These calls only have to return without fault, and their results are not checked.
    partieRegle(recurrency);
    lireExclusions(recurrency);
    deplacerExclusions(partieExclusions(recurrency), QTime(8, 0), QTime(9, 30));
    if (const std::optional<RegleRecurrence> regle = lireRegle(recurrency)) {
        texteRegle(*regle, debut);
        phraseRegle(*regle, debut);
    }
    // A 9:00 to 10:30 series starting on Monday 4 March 2024 is expanded over all of 2024. Every
    // occurrence needs valid dates, must start before the period ends, and must come in
    // non-decreasing start order.
    const Serie serie{QDateTime(debut, QTime(9, 0)), QDateTime(debut, QTime(10, 30)), recurrency};
    const QDateTime de(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime a(QDate(2025, 1, 1), QTime(0, 0));
    const std::vector<Occurrence> liste = occurrences(serie, de, a);
    for (std::size_t i = 0; i < liste.size(); ++i) {
        // A rule finer than a day gives occurrences that end, on the clock, before they start: the
        // planner draws them with the least length.
        if (!liste[i].debut.isValid() || !liste[i].fin.isValid() || liste[i].debut >= a)
            fault("occurrence outside the period or without a date", recurrency);
        if (i > 0 && liste[i].debut < liste[i - 1].debut)
            fault("occurrences out of order", recurrency);
    }
    return 0;
}

int dateEntry(const std::uint8_t *data, std::size_t size)
{
    // The first two bytes choose the day and the key, so inputs shorter than that are skipped.
    if (size < 2)
        return 0;
    // Day 0: a full date; 1 to 31: a month and year field.
    const int day = data[0] % 32;
    // The literal holds 15 characters plus its terminator, hence the size minus 1. For example,
    // data[1] = 26 gives 26 % 15 = 11, which is '-'.
    static const char16_t keys[] = u"0123456789/-. a";
    const QChar key(keys[data[1] % (std::size(keys) - 1)]);
    const QString text = textOf(data + 2, size - 2);
    const QDate today(2024, 3, 5);

    // A date read from the command line must read back as the same date once printed as
    // dd/MM/yyyy.
    if (const QDate d = cli::readDate(text); d.isValid() && cli::readDate(d.toString(u"dd/MM/yyyy"_s)) != d)
        fault("command-line date not read back", text);

    // Text that the field accepts must be stable. Checking the field's own output text again must
    // give the same date and the same text.
    if (const std::optional<DateControlee> c = ControleDate(text, day, today)) {
        if (!c->date.isValid())
            fault("invalid date accepted", text);
        // The text put back in the field reads as the same date.
        const std::optional<DateControlee> again = ControleDate(c->text, day, today);
        if (!again || again->date != c->date || again->text != c->text)
            fault("date field's text does not read back", text + u" -> "_s + c->text);
    }
    // These calls only have to run through without fault.
    DebutDateSaisie(text);
    ComplementAnnee(text, today);
    // The caret lies between 0 and text.size(). The top three bits of data[0] give a selection
    // length that fits after the caret. For example, a 4-character text with data[1] = 7 gives
    // caret 7 % 5 = 2, and data[0] = 0xE0 gives length 7 % 3 = 1.
    const int caret = int(data[1]) % int(text.size() + 1);
    const int selLength = int(data[0] >> 5) % int(text.size() - caret + 1);
    const DateKeyResult r = DateKey(text, key, caret, caret, selLength);
    // A key that replaces the text may add at most three characters to it.
    if (r.action == DateKeyResult::Replace && r.text.size() > text.size() + 3)
        fault("one key grew the field by more than a separator and itself", text + u" -> "_s + r.text);
    return 0;
}

// The lookup is linear over the seven targets with an exact strcmp match. These are the names that
// fuzz_corpus takes as TARGET.
Entry entryNamed(const char *name)
{
    static const struct
    {
        const char *name;
        Entry entry;
    } entries[] = {
        {"token_answer", tokenAnswer},
        {"registration_answer", registrationAnswer},
        {"submission_answer", submissionAnswer},
        {"search_answer", searchAnswer},
        {"register_file", registerFile},
        {"recurrence_rule", recurrenceRule},
        {"date_entry", dateEntry},
    };
    for (const auto &e : entries)
        if (std::strcmp(e.name, name) == 0)
            return e.entry;
    return nullptr;
}

} // namespace velora::fuzz
