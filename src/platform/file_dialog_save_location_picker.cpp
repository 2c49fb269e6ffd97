/*
 * Sets up a dialog for a file name or a folder and hands it to runDialog, which opens it, suspends
 * until it finishes and returns the first chosen path, or none when cancelled.
 */
#include "platform/file_dialog_save_location_picker.h"

#include <QCoro/QCoroSignal>

#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace pelmora {

namespace {

QCoro::Task<std::optional<QString>> runDialog(std::unique_ptr<QFileDialog> owned) {
  // Ownership passes from the unique_ptr to the dialog's own lifetime; the QPointer shows after
  // the wait whether something else destroyed it meanwhile.
  QPointer<QFileDialog> dialog(owned.release());
  dialog->open();
  const std::optional<int> result = co_await qCoro(dialog.data(), &QFileDialog::finished);
  if (!dialog) co_return std::nullopt;
  std::optional<QString> chosen;
  if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().constFirst();
  // Deleted later, not at once, because the coroutine may resume while the dialog is still
  // emitting finished.
  dialog->deleteLater();
  co_return chosen;
}

}  // namespace

QCoro::Task<std::optional<QString>> FileDialogSaveLocationPicker::pickSaveLocation(const QString& suggestedName) {
  auto dialog = std::make_unique<QFileDialog>();
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(suggestedName);
  co_return co_await runDialog(std::move(dialog));
}

QCoro::Task<std::optional<QString>> FileDialogSaveLocationPicker::pickSaveFolder(const QString& confirmText) {
  auto dialog = std::make_unique<QFileDialog>();
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setLabelText(QFileDialog::Accept, confirmText);
  co_return co_await runDialog(std::move(dialog));
}

}  // namespace pelmora
