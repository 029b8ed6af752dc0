#!/usr/bin/env python3
"""Fails when an include crosses a floor the wrong way.

- wire/ holds pure codecs: it includes only common/ and wire/, and no header that brings sockets, threads, timers,
  files or processes.
- link/ is the WebSocket engine: it knows no feature, no screen and no composition root.
- A feature's application and domain code never reach its presentation.
- Only the composition root, the host's entry and the application's entry reach di/.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)

# Headers that do I/O or cross threads; a codec has no use for any of them.
IMPURE = re.compile(
    r'^(QFile|QFileInfo|QSaveFile|QDir|QTemporary\w*|QTimer|QThread\w*|QMutex|QProcess|QEventLoop|QCoreApplication'
    r'|QTcp\w*|QUdp\w*|QAbstractSocket|QNetwork\w*|QHostAddress|QLocalSocket|QWebSocket\w*|Qt(Network|Concurrent)/.*'
    r'|boost/.*|thread|mutex|future|condition_variable|fstream|filesystem|sys/.*|unistd\.h|fcntl\.h|pthread\.h)$')


def rules(path: str, target: str, angled: bool) -> str | None:
    if path.startswith('wire/'):
        if angled and IMPURE.match(target):
            return 'a codec does no I/O and starts no thread'
        if not angled and not target.startswith(('common/', 'wire/')):
            return 'wire/ may include only common/ and wire/'
    if path.startswith('link/') and not angled and target.startswith(('features/', 'di/', 'router/', 'main/')):
        return 'the link engine knows no feature, screen or composition root'
    if path.startswith('common/') and not angled and not target.startswith('common/'):
        return 'common/ stands on nothing of the application'
    feature = re.match(r'features/([^/]+)/(application|domain)/', path)
    if feature and not angled and re.match(r'features/[^/]+/presentation/', target):
        return "a feature's application and domain code never reach a presentation"
    if not angled and target.startswith('di/') and not path.startswith(('di/', 'main/')):
        return 'only the composition root and the entry reach di/'
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    faults = []
    for file in sorted(root.rglob('*')):
        if file.suffix not in ('.h', '.cpp'):
            continue
        path = file.relative_to(root).as_posix()
        for match in INCLUDE.finditer(file.read_text(encoding='utf-8')):
            angled, target = match.group(1) == '<', match.group(2)
            reason = rules(path, target, angled)
            if reason:
                faults.append(f'{path}: #include {match.group(1)}{target}: {reason}')
    for fault in faults:
        print(fault)
    print(f'{len(faults)} include(s) cross a floor the wrong way' if faults else 'the include graph keeps its floors')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
