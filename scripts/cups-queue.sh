#!/usr/bin/env bash
# Starts cupsd with a cups-pdf queue named PDF (output in ~/PDF), or stops it.
# The tests that print through a real queue look for this queue and skip without it.
set -u
case "${1:-start}" in
start)
    command -v cupsd >/dev/null || exit 1
    if ! lpstat -r 2>/dev/null | grep -q 'scheduler is running'; then
        cupsd || exit 1
        for _ in $(seq 1 50); do
            lpstat -r 2>/dev/null | grep -q 'scheduler is running' && break
            sleep 0.2
        done
    fi
    lpstat -r 2>/dev/null | grep -q 'scheduler is running' || exit 1
    if ! lpstat -p PDF >/dev/null 2>&1; then
        lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd || exit 1
    fi
    # pdftocairo keeps real fonts in the queue's output; TitlePref names files after the document.
    lpadmin -p PDF -o pdftops-renderer-default=pdftocairo -o TitlePref=1
    cupsenable PDF && cupsaccept PDF
    ;;
stop)
    [ -f /run/cups/cupsd.pid ] && kill -TERM "$(cat /run/cups/cupsd.pid)" 2>/dev/null
    exit 0
    ;;
esac
