#pragma once
// LEA, the digest under which the host application stores its application password (column PWD
// of PARAM_GENE_APPLI): 64-byte blocks, 16-word state, 32 hexadecimal characters out.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace velora {

using LeaState = std::array<std::uint32_t, 16>;

// Digest of bytes already in the ANSI code page.
LeaState HashStr(const QByteArray &ansiBytes);
// Digest of a text: converted to Windows-1252 first, as the host application does.
LeaState HashStr(const QString &text);

// The first four state words, each as eight upper-case hexadecimal digits.
QString HashToString(const LeaState &state);

namespace lea {
// The constant tables, exposed so that their derivation can be checked.
const LeaState &initialState();
const std::array<std::uint32_t, 256> &table();
} // namespace lea

} // namespace velora
