#include "platform/file_dialog_save_location_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

namespace pelmora {

QCoro::Task<std::optional<QString>> FileDialogSaveLocationPicker::pickSaveLocation(QString suggestedName) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(), QDir(folder).filePath(suggestedName));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Not exec(): the event loop, and with it the server and discovery, runs on meanwhile.
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
  if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return dialog->selectedFiles().front();
}

}  // namespace pelmora
