# Writes the QML singleton Texts from the English catalogue: one property per plain text
# and per list, one invokable per text with parameters (on Texts.format), each reading
# the current locale's catalogue root. qmllint then rejects a key that English does not
# have, and a text called with the wrong parameters.
#   cmake -DCATALOGUE=<en.json> -DOUT_DIR=<dir> -P generate_texts.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../l10n/catalogue_parameters.cmake)

file(READ "${CATALOGUE}" json)
string(JSON key_count LENGTH "${json}")
math(EXPR last "${key_count} - 1")

set(properties "")
set(declarations "")
set(formats "")
set(definitions "")

foreach(i RANGE ${last})
  string(JSON key MEMBER "${json}" ${i})
  string(JSON type TYPE "${json}" "${key}")
  set(params "")
  if(type STREQUAL "STRING")
    string(JSON value GET "${json}" "${key}")
    parameters_of("${value}" params)
  elseif(type STREQUAL "OBJECT")
    string(JSON form_count LENGTH "${json}" "${key}")
    math(EXPR last_form "${form_count} - 1")
    foreach(f RANGE ${last_form})
      string(JSON category MEMBER "${json}" "${key}" ${f})
      string(JSON form GET "${json}" "${key}" "${category}")
      parameters_of("${form}" form_params)
      list(APPEND params ${form_params})
    endforeach()
  elseif(type STREQUAL "ARRAY")
    string(APPEND properties "  Q_PROPERTY(QStringList ${key} READ ${key} NOTIFY changed)\n")
    string(APPEND declarations "  QStringList ${key}() const;\n")
    string(APPEND definitions
      "QStringList Texts::${key}() const { return currentTranslations().${key}(); }\n")
    continue()
  endif()
  list(REMOVE_DUPLICATES params)
  list(SORT params)
  list(LENGTH params param_count)

  if(param_count EQUAL 0)
    string(APPEND properties "  Q_PROPERTY(QString ${key} READ ${key} NOTIFY changed)\n")
    string(APPEND declarations "  QString ${key}() const;\n")
    string(APPEND definitions
      "QString Texts::${key}() const { return currentTranslations().${key}(); }\n")
    continue()
  endif()

  # Parameters in alphabetical order, as the fields of the accessor's argument struct.
  set(signature "")
  set(fields "")
  foreach(p ${params})
    if(signature)
      string(APPEND signature ", ")
      string(APPEND fields ", ")
    endif()
    if(p IN_LIST integer_parameters)
      # QML's compiler has no qint64 argument type; its numbers fit an int.
      string(APPEND signature "int ${p}")
    else()
      string(APPEND signature "const QString& ${p}")
    endif()
    string(APPEND fields ".${p} = ${p}")
  endforeach()
  if(param_count EQUAL 1)
    set(argument "${params}")
  else()
    set(argument "{${fields}}")
  endif()
  string(APPEND formats "  Q_INVOKABLE QString ${key}(${signature}) const;\n")
  string(APPEND definitions
    "QString TextFormats::${key}(${signature}) const {\n  return currentTranslations().${key}(${argument});\n}\n")
endforeach()

set(header "// Generated from the English catalogue by generate_texts.cmake; do not edit.\n")
file(WRITE "${OUT_DIR}/texts.h.tmp" "${header}
#pragma once

#include \"core/notifier.h\"
#include \"l10n/app_locale.h\"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// The texts with parameters, in the current language. A binding reaches them through
// Texts.format, whose change makes it format again when the language changes; a call
// alone would not be re-evaluated.
class TextFormats : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE(\"Reached through Texts.format\")

 public:
  using QObject::QObject;

${formats}};

// Every text of the catalogue in the current language; all of them change together
// when the language changes.
class Texts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(pelmora::TextFormats* format READ format NOTIFY changed)
${properties}
 public:
  explicit Texts(QObject* parent = nullptr);
  ~Texts() override;

  TextFormats* format() { return &format_; }
${declarations}
 signals:
  void changed();

 private:
  TextFormats format_;
  Subscription listener_;
};

}  // namespace pelmora
")
file(WRITE "${OUT_DIR}/texts.cpp.tmp" "${header}
#include \"texts.h\"

#include \"l10n/locale_settings.h\"

namespace pelmora {

Texts::Texts(QObject* parent)
    : QObject(parent),
      listener_(LocaleSettings::instance().listen([this](AppLocale, AppLocale) { emit changed(); })) {}

Texts::~Texts() = default;

${definitions}
}  // namespace pelmora
")
foreach(name texts.h texts.cpp)
  file(COPY_FILE "${OUT_DIR}/${name}.tmp" "${OUT_DIR}/${name}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT_DIR}/${name}.tmp")
endforeach()
