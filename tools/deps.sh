#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the
# viewer. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    cmake ninja-build g++ pkg-config \
    qt6-base-dev libgif-dev zlib1g-dev libasound2-dev \
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev \
    libgtest-dev libgmock-dev \
    xvfb openbox xdotool wmctrl x11-utils imagemagick \
    fonts-dejavu-core fonts-noto-cjk \
    clang libclang-rt-14-dev \
    libxcb1-dev icewm libx11-dev libxfixes-dev adwaita-icon-theme
