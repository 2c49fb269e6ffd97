/*
 * Puts one list of files on the clipboard in three forms at once, so that each receiving program
 * can take the one it understands.
 */
#include "platform/system_file_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace pelmora {

void SystemFileClipboard::putFiles(const QStringList& paths) {
  QList<QUrl> urls;
  QByteArray gnomeForm("copy");
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(path);
    urls << url;
    // Two files give "copy", then one encoded URL per line, with no newline at the end.
    gnomeForm += '\n' + url.toEncoded();
  }
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnomeForm);
  data->setText(paths.join(QLatin1Char('\n')));
  // The clipboard takes ownership of the data, hence the release.
  QGuiApplication::clipboard()->setMimeData(data.release());
}

}  // namespace pelmora
