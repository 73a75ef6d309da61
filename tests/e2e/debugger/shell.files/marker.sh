#!/bin/sh
echo ran > shell.ran
