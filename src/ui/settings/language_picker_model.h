#pragma once

#include "core/subscription.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The 22 locales of the compact language picker, each with its badge and its own name,
// and the locale the catalogue shows now, which the picker offers while nothing is chosen.
class LanguagePickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString currentTag READ currentTag NOTIFY currentTagChanged FINAL)

 public:
  enum Role { TagRole = Qt::UserRole + 1, CodeRole, NameRole };

  explicit LanguagePickerModel(QObject* parent = nullptr);
  ~LanguagePickerModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString currentTag() const;
  // The row of the first locale with this tag; -1 for none.
  Q_INVOKABLE int rowOfTag(const QString& tag) const;
  // The badge and the name of a row; empty outside the list.
  Q_INVOKABLE QString codeAt(int row) const;
  Q_INVOKABLE QString nameAt(int row) const;

 signals:
  void currentTagChanged();

 private:
  Subscription localeListener_;
};

}  // namespace pelmora
