"""sensors.conf texts that several scripts set the simulated heads up with."""

# A wexel head on channel A's front connector, on the input: 0 dBm at 1 GHz.
WEXEL_A = """[A]
head = wexel
connector = front
power = 0
frequency = 1e9
temperature = 25
source = input
"""
# The same head on a pulse train: 100 us pulses every 1 ms.
WEXEL_PULSE_A = WEXEL_A + """pulse_period = 1e-3
pulse_width = 1e-4
"""
