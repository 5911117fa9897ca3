#pragma once
// What a typed text must respect before it is written to a text column of the host database: the
// columns are Windows-1252, where a character outside the code page silently becomes '?', and a
// control character has no business in a name or an address.

#include <QString>

#include <optional>

namespace velora {

// The French message naming the field (as the user sees it) and the first character that cannot be
// stored; nullopt when the whole text can be. A secret's character is never named on screen.
std::optional<QString> TexteNonEnregistrable(const QString &libelleChamp, const QString &text,
                                             bool secret = false);

} // namespace velora
