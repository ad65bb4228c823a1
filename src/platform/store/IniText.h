#pragma once
// The settings file's text, read and written by the program itself: every
// value is a string. The file keeps the usual INI layout the toolkit writes
// (sections, key=value, quotes and backslash escapes, %-escaped keys), but a
// value is never taken for a serialised object: a hand-edited
// "@Variant(...)" is only text, so no count inside it is ever believed.

#include <QMap>
#include <QString>

namespace muralo {

// "Section/Key" (or "Key" for the [General] section) to text.
using IniValues = QMap<QString, QString>;

// Parses an INI file's bytes. Never fails: a line that is not a section or
// a key=value pair is skipped.
IniValues ParseIniText(const QByteArray& bytes);

// The file's bytes for these values, in the escaping the toolkit writes.
QByteArray FormatIniText(const IniValues& values);

} // namespace muralo
