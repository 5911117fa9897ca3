#pragma once
// What the files of the database layer share about the Firebird client: its entry points, the status
// object of a call, and the engine's errors turned into DbError. Not for use outside src/db.

#include "db/Database.h"

#include <firebird/Interface.h>

namespace velora::db::detail {

Firebird::IMaster *master();
Firebird::IUtil *util();

// One status object per call sequence; the wrapper throws Firebird::FbException on any error.
class Status
{
public:
    Status() : m_wrapper(threadStatus()) { m_wrapper.init(); }
    Firebird::ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    // One status object per thread, cleared before each use: asking the master for a new one at
    // every call costs an allocation. An error is copied into the exception that carries it.
    static Firebird::IStatus *threadStatus()
    {
        struct Holder
        {
            Firebird::IStatus *status = master()->getStatus();
            ~Holder() { status->dispose(); }
        };
        thread_local Holder holder;
        return holder.status;
    }

    Firebird::ThrowStatusWrapper m_wrapper;
};

QString statusText(const Firebird::IStatus *status);
// The errors a user meets when the database is not the one expected, said in French with what to
// do; empty for any other error.
QString explanation(const intptr_t *vector);
// Why a database could not be opened, in French with what to do; empty when the engine's text is
// all there is to say.
QString openExplanation(const intptr_t *vector, const QString &database);
// The engine's error as a DbError: a procedure's own message, else the French explanation when there
// is one, then the server's text (which always goes to the technical journal).
[[noreturn]] void rethrow(const Firebird::FbException &e);

} // namespace velora::db::detail
