/*
 * Puts two paths on the clipboard and reads each offered form back through QMimeData, comparing it
 * exactly.
 */
#include "platform/system_file_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace pelmora;

class TestFileClipboard : public QObject {
  Q_OBJECT

 private slots:
  // File managers paste GNOME's form, mail and chat take the URI list, a terminal the text.
  void holdsTheFilesInEveryForm() {
    SystemFileClipboard clipboard;
    const QStringList paths{"/home/u/Inbox/a b.txt", "/home/u/Inbox/sub/#c.jpg"};
    clipboard.putFiles(paths);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}));
    // The space becomes %20 and the # becomes %23, since a bare # would start a fragment. Every
    // entry ends in CRLF, the last one too.
    QCOMPARE(data->data("text/uri-list"),
             QByteArray("file:///home/u/Inbox/a%20b.txt\r\nfile:///home/u/Inbox/sub/%23c.jpg\r\n"));
    // A verb line comes first, then the URIs split by plain newlines, with none after the last.
    QCOMPARE(data->data("x-special/gnome-copied-files"),
             QByteArray("copy\nfile:///home/u/Inbox/a%20b.txt\nfile:///home/u/Inbox/sub/%23c.jpg"));
    QCOMPARE(data->text(), paths.join('\n'));
  }
};

QTEST_MAIN(TestFileClipboard)
#include "tst_file_clipboard.moc"
