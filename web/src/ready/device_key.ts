// The device key: the setup a measured latency and a passed test belong to.

export interface DeviceSetup {
  input: string; // label
  channel: number;
  output: string; // label
  pageRate: number;
  engineRate: number;
  engine: string;
}

export const deviceKey = (setup: DeviceSetup): string =>
  [setup.input, setup.channel + 1, setup.output, setup.pageRate, setup.engineRate, setup.engine].join(" | ");
