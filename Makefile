# Every target runs setup first; setup is idempotent and quick when all is installed.
.PHONY: setup build run test bench clean install
PREFIX ?= /usr/local

setup:
	@scripts/setup

build: setup
	@scripts/build

# make run ARGS=design.lumo opens a document.
run: setup
	@BUILD_QUIET=1 scripts/build
	@scripts/run $(ARGS)

install: build
	@scripts/install "$(PREFIX)"

test: build
	@scripts/test

bench: build
	@scripts/bench

clean:
	rm -rf build app/brivo
