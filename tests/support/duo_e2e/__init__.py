"""The kit of the end-to-end tests, which start the built duofw and talk to
it as its users do.  A script puts tests/support on its path and takes what
it needs:

- cases: the script's named cases, the checks in them and their report;
- bench: the instrument the cases share, on a state folder of its own;
- instrument: duofw as a child process (state folder, port offset,
  simulated clock, its output, stopped at a line it prints until a state
  file is replaced), the instrument's ports and start-up lines;
- scpi: the raw-socket and PyVISA sessions, the error queue, a set-up
  checked command by command, blocks, the screen read back and kept for a
  person to look at;
- line_client: a plain TCP client that reads up to a mark;
- ftp: the FTP login in the boot line, an FTP client once the server is up;
- vxi11: the test's own network and port mapper, a VXI-11 core client;
- proc_stats: threads, descriptors, memory and CPU of duofw from /proc;
- mount_namespace: small disks in a mount namespace of the test's own;
- port_mapper: a network and port mapper of the test's own;
- save_files: the stored files under tffs/save checked byte by byte;
- panel: keys written to the simulated front panel, and waiting for one taken;
- sensors: sensors.conf texts several scripts set their heads up with;
- gpib: the instrument with a GPIB controller on its state folder's socket;
- upgrade: the messages pmupgrade sends to start an upgrade and to send one
  image.
"""
