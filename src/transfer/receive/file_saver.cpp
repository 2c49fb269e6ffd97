#include "transfer/receive/file_saver.h"

#include "core/logging/logger.h"
#include "transfer/history/random_id.h"
#include "transfer/receive/file_system_error.h"
#include "transfer/receive/transfer_error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelmora {

namespace {

const Logger log("FileSaver");

// "." + name + "." + session id + "." + random id + ".uploading": everything but the name.
constexpr qsizetype temporaryNameOverhead = 1 + 1 + 32 + 1 + 32 + 10;

// The character at `i` of `text`: its UTF-8 bytes and the UTF-16 units it takes (a lone
// surrogate counts as three bytes).
struct CharacterWidth {
  qsizetype bytes;
  qsizetype units;
};

CharacterWidth characterWidthAt(QStringView text, qsizetype i) {
  const char16_t c = text[i].unicode();
  if (c < 0x80) return {1, 1};
  if (c < 0x800) return {2, 1};
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) return {4, 2};
  return {3, 1};
}

qsizetype utf8Length(QStringView text) {
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < text.size();) {
    const CharacterWidth width = characterWidthAt(text, i);
    bytes += width.bytes;
    i += width.units;
  }
  return bytes;
}

// The longest prefix of whole characters that fits `maxBytes` of UTF-8.
QString truncateUtf8(const QString& text, qsizetype maxBytes) {
  qsizetype bytes = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const CharacterWidth width = characterWidthAt(text, i);
    if (bytes + width.bytes > maxBytes) break;
    bytes += width.bytes;
    i += width.units;
  }
  return text.left(i);
}

// Shortens a name to `maxBytes`, cutting the part before the extension so the kind of
// file stays recognisable; an extension too long to keep is cut with the rest.
QString fitName(const QString& name, qsizetype maxBytes) {
  if (utf8Length(name) <= maxBytes) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) {
    const QString extension = name.mid(dot);
    const qsizetype extensionBytes = utf8Length(extension);
    if (extensionBytes < maxBytes) return truncateUtf8(name.left(dot), maxBytes - extensionBytes) + extension;
  }
  return truncateUtf8(name, maxBytes);
}

// Marks and overrides of writing direction: "x\u202Egnp.exe" would show as "xexe.png".
bool isBidiControl(char16_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isReservedCharacter(char16_t c) {
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*': return true;
    default: return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || isBidiControl(c);
  }
}

bool isDeviceName(const QString& segment) {
  static const QSet<QString> names = [] {
    QSet<QString> set{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    for (int i = 1; i <= 9; ++i) {
      set.insert(QStringLiteral("COM%1").arg(i));
      set.insert(QStringLiteral("LPT%1").arg(i));
    }
    return set;
  }();
  const qsizetype dot = segment.indexOf(QLatin1Char('.'));
  return names.contains((dot < 0 ? segment : segment.left(dot)).toUpper());
}

void removeTrailingBlanksAndDots(QString& text) {
  qsizetype end = text.size();
  while (end > 0 && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('.'))) --end;
  text.truncate(end);
}

QString joinPath(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

// Creates one level of the target folder; an existing entry must be a real folder, so a
// link placed in the inbox cannot lead a peer's file elsewhere.
void ensureFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    throw FileSystemError::fromErrno(QStringLiteral("Creation failed"), path, ENOTDIR);
  }
  if (errno != ENOENT) throw FileSystemError::fromErrno(QStringLiteral("Creation failed"), path, errno);
  if (::mkdir(native.constData(), 0755) == 0) return;
  const int error = errno;
  // Another upload of the session may have made it meanwhile.
  if (error == EEXIST && ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)) return;
  throw FileSystemError::fromErrno(QStringLiteral("Creation failed"), path, error);
}

enum class Entry { none, regularFile, other };

Entry entryAt(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    if (errno == ENOENT) return Entry::none;
    throw FileSystemError::fromErrno(QStringLiteral("Cannot check file"), path, errno);
  }
  return S_ISREG(info.st_mode) ? Entry::regularFile : Entry::other;
}

// Whether sanitizing would give the name back unchanged: segments between single "/",
// none empty, "." or "..", none with a reserved character, none ending in a blank or a
// dot, none a device name and none too long. Most offered names are like that, and an
// offer may hold 100,000 of them.
bool isAlreadySafe(const QString& name) {
  qsizetype segmentStart = 0;
  qsizetype segmentBytes = 0;
  const auto segmentIsSafe = [&](qsizetype end) {
    const qsizetype length = end - segmentStart;
    if (length == 0 || segmentBytes > FileSaver::maxNameBytes) return false;
    const QChar last = name[end - 1];
    if (last == QLatin1Char(' ') || last == QLatin1Char('.')) return false;
    // Device names are short: only a segment with a short part before its first dot
    // needs the check ("." and ".." end in a dot).
    const qsizetype dot = name.indexOf(QLatin1Char('.'), segmentStart);
    const qsizetype stem = (dot < 0 || dot > end ? end : dot) - segmentStart;
    return stem > 4 || !isDeviceName(name.mid(segmentStart, length));
  };
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (c == u'/') {
      if (!segmentIsSafe(i)) return false;
      segmentStart = i + 1;
      segmentBytes = 0;
      continue;
    }
    if (isReservedCharacter(c)) return false;
    const CharacterWidth width = characterWidthAt(name, i);
    segmentBytes += width.bytes;
    i += width.units - 1;
  }
  return segmentIsSafe(name.size());
}

}  // namespace

QString FileSaver::sanitizeFileName(const QString& name) {
  if (isAlreadySafe(name)) return name;
  QString normalised = name;
  normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList parts;
  // A leading "/" is a segment of its own, so an absolute path becomes "_/...".
  if (normalised.startsWith(QLatin1Char('/'))) parts << QStringLiteral("/");
  for (const QString& part : normalised.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) continue;
    parts << part;
  }
  QStringList segments;
  for (const QString& part : parts) {
    const QString segment = sanitizePathSegment(part);
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) continue;
    segments << segment;
  }
  return segments.isEmpty() ? QStringLiteral("file") : segments.join(QLatin1Char('/'));
}

QString FileSaver::sanitizePathSegment(const QString& segment) {
  QString result;
  result.reserve(segment.size());
  for (const QChar c : segment) result += isReservedCharacter(c.unicode()) ? QChar(u'_') : c;
  removeTrailingBlanksAndDots(result);
  // Cutting may leave a blank or dot at the end, and the "_" of a device name adds a byte;
  // two rounds settle both.
  for (int round = 0; round < 2; ++round) {
    result = fitName(result, maxNameBytes);
    removeTrailingBlanksAndDots(result);
    if (isDeviceName(result)) result.prepend(QLatin1Char('_'));
  }
  return result.isEmpty() ? QStringLiteral("_") : result;
}

QString FileSaver::numberedFileName(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString base = dot < 0 ? name : name.left(dot);
  const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  // The last "-<digits>" ending goes, so numbering "a-2" gives "a-3", not "a-2-3".
  qsizetype digits = base.size();
  while (digits > 0 && base[digits - 1] >= QLatin1Char('0') && base[digits - 1] <= QLatin1Char('9')) --digits;
  if (digits < base.size() && digits > 0 && base[digits - 1] == QLatin1Char('-')) base.truncate(digits - 1);
  const QString number = QLatin1Char('-') + QString::number(n);
  const QString dotted = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
  if (utf8Length(number) + utf8Length(dotted) <= maxNameBytes) {
    return truncateUtf8(base, maxNameBytes - utf8Length(number) - utf8Length(dotted)) + number + dotted;
  }
  // An extension too long to keep beside the number (252 bytes or more, or grown by
  // lower-casing) is no file kind: it is cut instead, so the name still fits the limit.
  const QString head = truncateUtf8(base, maxNameBytes - utf8Length(number)) + number;
  const QString cut = truncateUtf8(extension, maxNameBytes - utf8Length(head) - 1);
  return cut.isEmpty() ? head : head + QLatin1Char('.') + cut;
}

QString FileSaver::findAvailableFileName(const QString& desiredName, bool overwrite, const QString& folder,
                                         const QSet<QString>& reserved) {
  QStringList parts = sanitizeFileName(desiredName).split(QLatin1Char('/'));
  const QString fileName = parts.takeLast();
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("Creation failed"), folder);
  QString target = folder;
  for (const QString& part : parts) {
    target = joinPath(target, part);
    ensureFolder(target);
  }
  for (int n = 1; n <= maxNameAttempts; ++n) {
    const QString candidate = joinPath(target, n == 1 ? fileName : numberedFileName(fileName, n));
    if (reserved.contains(candidate)) continue;
    const Entry entry = entryAt(candidate);
    if (entry == Entry::none) return candidate;
    if (n == 1 && overwrite && entry == Entry::regularFile) return candidate;
  }
  throw FileSystemError(QStringLiteral("Could not find an available file name after %1 attempts").arg(maxNameAttempts),
                        joinPath(target, fileName));
}

bool FileSaver::regularFileExists(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

RegularFileLookup::~RegularFileLookup() {
  for (const int handle : std::as_const(handles_)) ::close(handle);
}

bool RegularFileLookup::exists(const QString& name) {
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const QString subFolder = slash < 0 ? QString() : name.left(slash);
  if (missing_.contains(subFolder)) return false;
  auto handle = handles_.constFind(subFolder);
  if (handle == handles_.cend()) {
    if (handles_.size() >= maxHandles) return FileSaver::regularFileExists(joinPath(folder_, name));
    const QString path = subFolder.isEmpty() ? folder_ : joinPath(folder_, subFolder);
    // A path handle needs no right to read the folder, only to pass through it, as a
    // lookup by the whole path does.
    const int opened = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
      // Not there, or not a folder: no name below it is a file.
      if (errno == ENOENT || errno == ENOTDIR) {
        missing_.insert(subFolder);
        return false;
      }
      return FileSaver::regularFileExists(joinPath(folder_, name));
    }
    handle = handles_.insert(subFolder, opened);
  }
  struct stat info {};
  const QByteArray leaf = QFile::encodeName(slash < 0 ? name : name.mid(slash + 1));
  return ::fstatat(*handle, leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

QString FileSaver::temporaryNameStem(const QString& finalName) {
  return fitName(finalName, maxNameBytes - temporaryNameOverhead);
}

QString FileSaver::temporaryUploadPath(const QString& finalPath, const QString& sessionId) {
  return joinPath(folderOf(finalPath), QLatin1Char('.') + temporaryNameStem(nameOf(finalPath)) + QLatin1Char('.') +
                                           sessionId + QLatin1Char('.') + newRandomId() +
                                           QLatin1String(temporarySuffix));
}

WriteErrorInfo FileSaver::describeWriteError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TransferError& failure) {
    return {failure.code(), failure.message()};
  } catch (const UploadCanceledError&) {
    return {QStringLiteral("SESSION_INVALID"), QStringLiteral("Upload canceled")};
  } catch (const FileSystemError& failure) {
    return {isDiskFullError(failure) ? QStringLiteral("DISK_FULL") : QStringLiteral("WRITE_FAILED"), failure.text()};
  } catch (const std::exception& failure) {
    return {QStringLiteral("WRITE_FAILED"), QString::fromUtf8(failure.what())};
  } catch (...) {
    log.warning(QStringLiteral("Write failed with an unknown error"));
    return {QStringLiteral("WRITE_FAILED"), QStringLiteral("Unknown error")};
  }
}

QString FileSaver::withoutLocalPaths(const QString& message, const QString& folder, const QString& fileName) {
  if (folder.isEmpty()) return message;
  // Paths end at the quote of the error's text form, or at the end of the message.
  static const QString pathEnd = QStringLiteral("[^']*");
  QString result = message;
  result.replace(QRegularExpression(QRegularExpression::escape(folder) + pathEnd), fileName);
  return result;
}

bool FileSaver::isDiskFullError(const FileSystemError& error) {
  if (!error.osError()) return false;
  // Linux's own numbers: a full file system, or the user's quota used up.
  if (error.osError()->code == ENOSPC || error.osError()->code == EDQUOT) return true;
  const QString message = error.osError()->message.toLower();
  return message.contains(QLatin1String("no space")) || message.contains(QLatin1String("not enough space")) ||
         message.contains(QLatin1String("disk full"));
}

QString FileSaver::folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString FileSaver::nameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace pelmora
