#include "ui/about/licences_model.h"

#include "core/logging/logger.h"
#include "core/models/json_codec.h"

#include <QFile>
#include <QRegularExpression>

namespace pelmora {
namespace {

const Logger log("AboutPage");
const QString kFolder = QStringLiteral(":/pelmora/licences/");

QByteArray readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    log.warning(QStringLiteral("No %1 in the resources").arg(path));
    return {};
  }
  return file.readAll();
}

}  // namespace

std::vector<Licence> bundledLicences() {
  std::vector<Licence> licences;
  const QByteArray index = readResource(kFolder + QStringLiteral("index.json"));
  // With exceptions off, malformed or empty input parses to a discarded value. That is not an
  // array, so the check below also covers a missing index.
  const Json list = Json::parse(index.begin(), index.end(), nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return licences;
  for (const Json& entry : list) {
    licences.push_back(Licence{QString::fromStdString(entry.value("name", std::string())),
                               QString::fromStdString(entry.value("package", std::string()))});
  }
  return licences;
}

QStringList licenceParagraphs(const QString& package) {
  // Lines of only blanks or tabs separate paragraphs too. Of three line breaks in a row the match
  // takes two; the third starts the next piece, where trimmed() removes it.
  static const QRegularExpression emptyLines(QStringLiteral("\\n[ \\t]*\\n"));
  const QString text = QString::fromUtf8(readResource(kFolder + package + QStringLiteral(".txt")));
  QStringList paragraphs;
  for (const QString& paragraph : text.split(emptyLines)) {
    const QString trimmed = paragraph.trimmed();
    if (!trimmed.isEmpty()) paragraphs << trimmed;
  }
  return paragraphs;
}

LicencesModel::LicencesModel(QObject* parent) : QAbstractListModel(parent), licences_(bundledLicences()) {}

int LicencesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(licences_.size());
}

QVariant LicencesModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const Licence& licence = licences_[std::size_t(index.row())];
  switch (role) {
    case NameRole: return licence.name;
    case PackageRole: return licence.package;
    default: return {};
  }
}

QHash<int, QByteArray> LicencesModel::roleNames() const { return {{NameRole, "name"}, {PackageRole, "packageName"}}; }

QStringList LicencesModel::paragraphs(int row) const {
  // The row arrives as a plain number with no QModelIndex to check, so its range is tested before
  // it indexes the vector.
  if (row < 0 || row >= rowCount()) return {};
  return licenceParagraphs(licences_[std::size_t(row)].package);
}

}  // namespace pelmora
