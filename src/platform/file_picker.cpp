/*
 * Opens a multiple-choice file dialog, suspends until it finishes and returns the chosen paths.
 */
#include "platform/file_picker.h"

#include <QCoro/QCoroSignal>

#include <QFileDialog>
#include <QPointer>

namespace pelmora {

QCoro::Task<QStringList> DialogFilePicker::pickFiles() {
  QPointer<QFileDialog> dialog(new QFileDialog());
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->open();
  const std::optional<int> result = co_await qCoro(dialog.data(), &QFileDialog::finished);
  // The dialog may have been destroyed during the wait; the QPointer is then null and the answer
  // is empty, as for a cancel.
  if (!dialog) co_return QStringList{};
  const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
  dialog->deleteLater();
  co_return chosen;
}

}  // namespace pelmora
