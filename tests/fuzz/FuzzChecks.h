#pragma once

// The properties the fuzz targets check on one input. Each returns an empty string when every
// property holds and a description of the first one that fails otherwise, so the same checks
// serve the libFuzzer targets and the replay of the committed corpora in the test suite.

#include <QByteArrayView>
#include <QString>

namespace fuzzchecks {

// The piecewise reader (ParseRecordBytes, with and without keeping the records, in pieces of
// several sizes) against the pure steps DecodeRecordText, SplitRecordLines, AcceptRecordLines and
// CutRecordLine, and the records it keeps against the bytes the writer builds from them.
QString checkRecordBytes(QByteArrayView input);

// ConvertFieldText, ConvertFieldNumber and HiraganaToKatakana on a text and a field length taken
// from the input: the first two bytes give the length (0..511), the rest are UTF-16 code units
// in little-endian order.
QString checkFieldRules(QByteArrayView input);

} // namespace fuzzchecks
