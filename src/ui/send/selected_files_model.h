#pragma once

#include "transfer/send/selected_files_notifier.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace pelmora {

class SettingsService;

struct SelectedFilesModelDependencies {
  SelectedFilesNotifier& files;
  SettingsService& settings;
  // The file dialog; what it picks goes into the selection.
  std::function<QCoro::Task<>()> pickFiles;
  // Opens a file with its default application.
  std::function<void(const QString& path)> openFile;
};

// The selected files as the send tab's card shows them, with the card's own state
// (expanded, pages shown) and its layout arithmetic.
class SelectedFilesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by the send tab")
  Q_PROPERTY(int count READ rowCount NOTIFY filesChanged FINAL)
  Q_PROPERTY(qint64 totalSize READ totalSize NOTIFY filesChanged FINAL)
  Q_PROPERTY(QString summary READ summary NOTIFY filesChanged FINAL)
  Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY layoutStateChanged FINAL)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY layoutStateChanged FINAL)
  Q_PROPERTY(bool gridView READ gridView NOTIFY settingsChanged FINAL)
  Q_PROPERTY(bool filePreviews READ filePreviews NOTIFY settingsChanged FINAL)

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    PathRole,
    IsImageRole,
    SizeRole,
    SizeTextRole,
    SubtitleRole,
    ExtensionLabelRole,
  };
  Q_ENUM(Role)

  explicit SelectedFilesModel(SelectedFilesModelDependencies dependencies, QObject* parent = nullptr);
  ~SelectedFilesModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  qint64 totalSize() const;
  QString summary() const;
  bool expanded() const { return expanded_; }
  // Expanding starts again at one page.
  void setExpanded(bool expanded);
  int pageCount() const { return pageCount_; }
  bool gridView() const;
  bool filePreviews() const;

  Q_INVOKABLE void showMore();
  Q_INVOKABLE void toggleGridView();
  // Files the expanded view leaves out at this footer width; 0 while collapsed.
  Q_INVOKABLE int hiddenCount(qreal width) const;
  // Files the expanded list or grid shows at this inner width.
  Q_INVOKABLE int shownCount(qreal width) const;
  Q_INVOKABLE int gridColumns(qreal width) const;
  // The collapsed strip: slots that fit, thumbnails shown, count on the overflow badge.
  Q_INVOKABLE int stripSlots(qreal width) const;
  Q_INVOKABLE int stripShown(qreal width) const;
  Q_INVOKABLE int stripOverflow(qreal width) const;

  // By path, not by row: a row may be stale by the time its button is pressed.
  Q_INVOKABLE void remove(const QString& path);
  Q_INVOKABLE void clear();
  Q_INVOKABLE void open(const QString& path);
  Q_INVOKABLE void addFiles();

 signals:
  void filesChanged();
  void layoutStateChanged();
  void settingsChanged();

 private:
  void applyFiles(const SelectedFiles& previous, const SelectedFiles& next);
  QCoro::Task<> pickFilesCaught();

  SelectedFilesModelDependencies dependencies_;
  SelectedFiles files_;
  bool expanded_ = false;
  int pageCount_ = 1;
  Subscription filesListener_;
  Subscription settingsListener_;
  Subscription localeListener_;
};

}  // namespace pelmora
