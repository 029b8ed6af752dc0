#!/usr/bin/env python3
"""Fails when a user-visible text is left untranslated.

Extracts every translatable text from the sources afresh (so a text added since the last `update_translations` counts)
and checks each .ts file in the translations folder holds a finished translation of each. English is the sources' own
language, so their texts must be English, and a QML text property must not be a bare string literal that no
translation can reach.

Usage: check_translations.py LUPDATE SOURCE_DIR TRANSLATIONS_DIR
"""
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# QML properties that put text on screen.
SHOWN_PROPERTY = re.compile(r'\b(text|title|placeholderText|ToolTip\.text|label)\s*:\s*"(?P<literal>[^"]*)"')
LETTER = re.compile(r'[^\W\d_]')
# The product's name reads the same in every language.
NAMES = {'Tavrin'}
CYRILLIC = re.compile(r'[\u0400-\u04FF]')


def messages(ts_path):
    """(context, source) -> (translation text, translation type) for every message of a .ts file."""
    found = {}
    for context in ElementTree.parse(ts_path).getroot().iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            translation = message.find('translation')
            found[(name, message.findtext('source'))] = (
                (translation.text or '') if translation is not None else '',
                translation.get('type', '') if translation is not None else 'missing')
    return found


def bare_literals(source_dir):
    for qml in sorted(source_dir.rglob('*.qml')):
        for number, line in enumerate(qml.read_text(encoding='utf-8').splitlines(), start=1):
            for match in SHOWN_PROPERTY.finditer(line):
                literal = match.group('literal')
                if LETTER.search(literal) and literal not in NAMES:
                    yield f'{qml.relative_to(source_dir)}:{number}: text not passed through qsTr: {line.strip()}'


def main():
    lupdate, source_dir, translations_dir = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    faults = list(bare_literals(source_dir))
    with tempfile.TemporaryDirectory() as scratch:
        extracted = pathlib.Path(scratch) / 'extracted.ts'
        # lupdate's C++ parser warns of things it skips that hold no text; shown only when it fails.
        run = subprocess.run([lupdate, '-silent', '-locations', 'none', '-extensions', 'cpp,h,qml', str(source_dir),
                              '-ts', str(extracted)], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f'lupdate failed:\n{run.stderr}')
        sources = messages(extracted)
    faults += [f'{context}: source text is not English: {text!r}' for context, text in sources
               if CYRILLIC.search(text)]
    ts_files = sorted(translations_dir.glob('*.ts'))
    if not ts_files:
        faults.append(f'no translation in {translations_dir}')
    for ts_file in ts_files:
        translated = messages(ts_file)
        for key in sources:
            text, kind = translated.get(key, ('', 'missing'))
            if kind in ('missing', 'unfinished', 'vanished', 'obsolete') or not text.strip():
                faults.append(f'{ts_file.name}: {key[0]}: {kind or "empty"} translation of {key[1]!r}')
    print(f'{len(sources)} texts, {len(ts_files)} translations')
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
