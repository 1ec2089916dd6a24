#!/bin/sh
# Runs one end-to-end test program (or its test listing) in a network namespace of its own with
# only a loopback interface: the test never meets a service it did not start (the demo
# profile's fixed port is always free inside), and no traffic can leave the machine. Needs root
# (or the right to make user namespaces); without it the program runs as it is, and each test
# puts the demo portal on a free port of its own (PELNOR_E2E_NETWORK tells it which case holds).
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && PELNOR_E2E_NETWORK=private exec "$@"' run-isolated "$@"
fi
exec "$@"
