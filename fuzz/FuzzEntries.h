#pragma once
// The readers of outside input, each behind one entry function that takes raw bytes. libFuzzer
// calls them from LLVMFuzzerTestOneInput; the regular test suite feeds them every file of their
// corpus. An entry returns normally for any input the program handles (a French message included);
// it aborts, or lets an unexpected exception through, when the input finds a fault.

#include <cstddef>
#include <cstdint>

namespace velora::fuzz {

using Entry = int (*)(const std::uint8_t *data, std::size_t size);

// First byte: the HTTP status (see statusOf), the rest: the answer's body.
int tokenAnswer(const std::uint8_t *data, std::size_t size);
int registrationAnswer(const std::uint8_t *data, std::size_t size);
// The body of a 200 answer.
int submissionAnswer(const std::uint8_t *data, std::size_t size);
int searchAnswer(const std::uint8_t *data, std::size_t size);

// The text of a `register --from` file.
int registerFile(const std::uint8_t *data, std::size_t size);
// A RECURRENCY text as stored with an appointment.
int recurrenceRule(const std::uint8_t *data, std::size_t size);
// First byte: the day and the key of the entry (see dateEntry), the rest: the text typed.
int dateEntry(const std::uint8_t *data, std::size_t size);

// The entry of a target by its name ("token_answer", …); nullptr when unknown.
Entry entryNamed(const char *name);

} // namespace velora::fuzz
