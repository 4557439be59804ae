#!/usr/bin/env bash
# Gathers the interface's texts (tr() in src/qt/ and its forms) into every catalogue of src/qt/locale/, keeping
# the translations already there. Run it after changing texts of the interface; commit the catalogues it changes.
# Without -locations the catalogues would change with every edit that moves a line.
set -euo pipefail
cd "$(dirname "$0")/.."

LANGUAGES=(ar ca_ES cs da de el_GR en eo es es_CL es_DO fa fi fr fr_CA gl he hr hu it ja ka ko_KR lt nb nl pam pl
           pt_BR pt_PT ro_RO ru sk sl_SI sv tr uk zh_CN zh_TW)

# Each catalogue says its language, so that the tools know its plural forms.
for language in "${LANGUAGES[@]}"; do
  lupdate -silent -no-obsolete -locations none -I src -target-language "$language" src/qt \
          -ts "src/qt/locale/tovalint_${language}.ts"
done
