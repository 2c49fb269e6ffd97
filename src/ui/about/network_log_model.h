#pragma once

#include "core/models/log_entry.h"
#include "core/notifier.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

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

  bool empty() const { return entries_.empty(); }

  // The log text on the clipboard, then the copied notice.
  Q_INVOKABLE void copyLog();
  // No confirmation: the log is only a diagnostic.
  Q_INVOKABLE void clearLog();

 signals:
  void emptyChanged();

 private:
  void follow(const std::vector<LogEntry>& next);

  NetworkLogModelDependencies dependencies_;
  std::vector<LogEntry> entries_;
  Notifier<std::vector<LogEntry>>::ListenerId listener_ = 0;
};

}  // namespace pelmora
