#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>

namespace pelmora {

class FileSystemError;

struct WriteErrorInfo {
  QString code;  // "DISK_FULL", "WRITE_FAILED", ...
  QString message;
};

// File names offered by peers, free names in the inbox, names of temporary upload
// files and the error codes of failed writes. Every name that reaches the file system
// from a peer passes sanitizeFileName first.
class FileSaver {
 public:
  // Longest file or folder name, in UTF-8 bytes, that common Linux file systems take.
  static constexpr qsizetype maxNameBytes = 255;
  static constexpr int maxNameAttempts = 10000;
  static constexpr const char* temporarySuffix = ".uploading";

  // A relative path of safe segments joined by "/": separators of either kind, "." and
  // "..", empty segments, reserved and control characters and device names can never
  // lead outside the folder it is joined to. "file" when nothing is left.
  static QString sanitizeFileName(const QString& name);
  // One segment made safe; at most maxNameBytes, cut before the extension.
  static QString sanitizePathSegment(const QString& segment);

  // "<base>-<n>[.<ext>]": an existing "-<digits>" ending of the base is replaced, the
  // extension is lower-cased, and the result stays within maxNameBytes.
  static QString numberedFileName(const QString& name, int n);

  // A free path for `desiredName` below `folder`, creating its sub-folders. With
  // `overwrite` the plain name is taken when a regular file holds it; folders and links
  // are never chosen, and a link never serves as a sub-folder. Paths in `reserved` are
  // skipped. Throws FileSystemError.
  static QString findAvailableFileName(const QString& desiredName, bool overwrite, const QString& folder,
                                       const QSet<QString>& reserved);

  // Whether a regular file exists at the path (links are not followed).
  static bool regularFileExists(const QString& path);

  // ".<final name>.<session id>.<random id>.uploading" beside the final path; a long final
  // name is shortened so that the temporary name still fits maxNameBytes.
  static QString temporaryUploadPath(const QString& finalPath, const QString& sessionId);
  // The final name as temporary names embed it (and the sweep looks for it).
  static QString temporaryNameStem(const QString& finalName);

  static WriteErrorInfo describeWriteError(const std::exception_ptr& error);
  // A write error as the sender may read it: every path under the inbox folder becomes
  // the file's name, so the answer tells nothing about this machine's folders.
  static QString withoutLocalPaths(const QString& message, const QString& folder, const QString& fileName);
  static bool isDiskFullError(const FileSystemError& error);

  // The part of a path before its last "/", and the part after it.
  static QString folderOf(const QString& path);
  static QString nameOf(const QString& path);
};

// Which of many names below one folder are regular files, as regularFileExists tells
// of one path: an offer may name 100,000 files. A sub-folder that is not there is looked
// at once for all its names; the names of one that is are looked up from a handle on it,
// not each by its whole path.
class RegularFileLookup {
 public:
  explicit RegularFileLookup(QString folder) : folder_(std::move(folder)) {}
  ~RegularFileLookup();
  RegularFileLookup(const RegularFileLookup&) = delete;
  RegularFileLookup& operator=(const RegularFileLookup&) = delete;

  // `name` is a sanitized one: sub-folders separated by "/".
  bool exists(const QString& name);

 private:
  // Handles beyond this many are not kept; names in further folders are looked up by
  // their whole path.
  static constexpr qsizetype maxHandles = 32;

  QString folder_;
  QHash<QString, int> handles_;  // sub-folder ("" for the folder itself) -> its handle
  QSet<QString> missing_;        // sub-folders found not to be there
};

}  // namespace pelmora
