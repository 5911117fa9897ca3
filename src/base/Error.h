#pragma once
// The ordinary error of the program: a French message for the user, shown by the action boundary.

#include <QString>

#include <stdexcept>

namespace velora {

class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace velora
