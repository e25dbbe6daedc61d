# Every target runs setup first; setup is idempotent and quick when all is installed.
.PHONY: setup build run test bench clean

setup:
	@scripts/setup

build: setup
	@scripts/build

run: build
	@scripts/run

test: build
	@scripts/test

bench: build
	@scripts/bench

clean:
	rm -rf build app/brivo
