#pragma once

#include "core/network_log/network_log_lines.h"
#include "core/notifier.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <functional>

namespace pelmora {

class NetworkLogService;
class UiHost;

struct NetworkLogModelDependencies {
  NetworkLogService& log;
  UiHost& host;
  // Puts plain text on the system clipboard.
  std::function<void(const QString&)> setClipboardText;
};

// The log tab: one row per entry, oldest first, with its time and escaped text; copy
// and clear. Appends and the trimming of the oldest entries arrive as row inserts and
// removals, so the view keeps its place.
class NetworkLogModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application builds the network log's model")
  Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged FINAL)

 public:
  enum Role { TimeRole = Qt::UserRole + 1, TextRole };

  explicit NetworkLogModel(NetworkLogModelDependencies dependencies, QObject* parent = nullptr);
  ~NetworkLogModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool empty() const { return shown_ == 0; }

  // The log text on the clipboard, then the copied notice.
  Q_INVOKABLE void copyLog();
  // No confirmation: the log is only a diagnostic.
  Q_INVOKABLE void clearLog();

 signals:
  void emptyChanged();

 private:
  void follow(const NetworkLogLines& next);

  NetworkLogModelDependencies dependencies_;
  // The rows are entries_[offset_, offset_ + shown_): between a removal of the oldest
  // rows and the insertion of the new ones the view sees the lines kept.
  NetworkLogLines entries_;
  std::size_t offset_ = 0;
  std::size_t shown_ = 0;
  Subscription listener_;
};

}  // namespace pelmora
