# make run  - install what is missing, build, start the program
# make test - install what is missing, build, run every test suite
SHELL := /bin/bash
BUILD_DIR := build
QUENDRAVA_CACHE ?= $(HOME)/.cache/quendrava
WHISPER_SOURCE_DIR := $(QUENDRAVA_CACHE)/whisper.cpp-1.9.1
export QUENDRAVA_CACHE
# ccache hashes paths relative to the repo, so a clone in another folder reuses the cache.
export CCACHE_BASEDIR := $(CURDIR)
# Debug builds would otherwise put the build folder's absolute path into every hash.
export CCACHE_NOHASHDIR := 1
# Expanded when the build recipe runs, after the set-up may have installed ccache;
# empty turns the launcher off again.
CCACHE = $(shell command -v ccache)

.PHONY: run test setup build

run: build
	$(BUILD_DIR)/src/app/quendrava

test: build
	scripts/run-tests.sh $(BUILD_DIR)

setup:
	scripts/setup.sh

build: setup
	if [[ -f frontend/package.json ]]; then npm --prefix frontend run build; fi
	cmake -S . -B $(BUILD_DIR) -G Ninja -DQUENDRAVA_WHISPER_SOURCE_DIR=$(WHISPER_SOURCE_DIR) \
	  -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
	cmake --build $(BUILD_DIR)
