#!/bin/sh
# Installs the Debian packages the build and the tests need, where they are missing
# (console-data: the PC's 8x16 console font, for orvanpc's screenshots; libcli11-dev: orvanpc's
# command line; mtools and dosfstools: the outside judges of the diskette image tests).
set -e
need=""
for p in cmake g++ make pkg-config libtomlplusplus-dev libgtest-dev libgmock-dev libbenchmark-dev \
         libncurses-dev libpng-dev libcli11-dev attr tmux console-data mtools dosfstools; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  echo "installing:$need"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $need >/dev/null
fi
