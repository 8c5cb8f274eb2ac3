# Tevrask's nightly job at 04:30, on a machine without systemd, where tevrask.timer cannot run it:
# where systemd runs, the timer is the one, so the job never runs twice. Its settings are in
# /etc/default/tevrask; it is off until they are set.
30 4 * * *  root  [ -d /run/systemd/system ] || [ ! -x /usr/lib/tevrask/nightly ] || /usr/lib/tevrask/nightly
