#pragma once
// The text encoding of a CSV file, judged from all its bytes in one pass before a row is read:
// UTF-8 behind a byte order mark must be UTF-8 throughout; without the mark, bytes that are valid
// UTF-8 are UTF-8, and bytes that are mostly not (no more valid multi-byte sequences than invalid
// ones) are Windows-1251, the other encoding Russian spreadsheets write. Anything else is UTF-8
// with a fault, refused with the line and byte where it is.

#include "transfer/csv_reader.h"

class QIODevice;

namespace transfer {

// Reads `device` from its start to its end and leaves it at its start. Throws CsvError for a
// byte order mark of UTF-16, for UTF-8 behind a UTF-8 mark that is not UTF-8, and for a UTF-8
// text with an invalid sequence (then the message names the line, the byte of the line and of
// the file, and shows the line as Windows-1251 when the bytes read as it); rulmo::FileError when
// the device cannot be read.
TextEncoding detectEncoding(QIODevice& device, const QString& source);

} // namespace transfer
