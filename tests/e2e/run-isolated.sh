#!/bin/sh
# Runs one end-to-end test program (or its test listing) in a network namespace of its own with
# only a loopback interface: the test never meets a service it did not start (the demo
# profile's fixed port is always free inside), and no traffic can leave the machine. Needs root
# (or the right to make user namespaces); without it the program runs as it is, and the tests
# that share a port are kept apart by their CTest resource lock.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' run-isolated "$@"
fi
exec "$@"
