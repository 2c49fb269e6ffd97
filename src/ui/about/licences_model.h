#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pelmora {

// One library the program is built on, with the copyright file of its package.
struct Licence {
  QString name;
  QString package;
};

// The libraries whose licences the build took into the resources, in the build's order.
std::vector<Licence> bundledLicences();
// The package's copyright text, split at empty lines so long texts show piece by piece.
QStringList licenceParagraphs(const QString& package);

class LicencesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The about page's model makes the licences list")

 public:
  enum Role { NameRole = Qt::UserRole + 1, PackageRole };

  explicit LicencesModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE QStringList paragraphs(int row) const;

 private:
  std::vector<Licence> licences_;
};

}  // namespace pelmora
