# records of each month file the MQTT broker has acknowledged
FEB2024 2784
MAR2024 148
