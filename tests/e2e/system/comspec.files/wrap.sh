#!/bin/sh
for a in "$@"; do printf "<%s>" "$a" >> args.txt; done
