// The simulated adapter (?simulate=standard or ?simulate=pro): the panel
// that plugs it in and out and changes its servo, and its arrivals and
// unplugs queued as the windows' handlers.

import { $ } from './layout.js';

// The servo the query asks to simulate; none when the page runs on WebHID.
export function simulatedServoAsked(query, servos) {
  return { standard: servos.standard, pro: servos.pro }[query.get('simulate')] ?? servos.none;
}

export class Simulation {
  constructor({ core, constants, servo }) {
    this.core = core;
    this.constants = constants;
    this.servo = servo;
    const { servos } = constants.simulation;
    this.names = new Map([[servos.none, 'no servo'], [servos.standard, 'standard servo (QX-MDXXX)'],
      [servos.pro, 'pro servo (QX-MDPRO)'], [servos.unknown, 'servo with an unknown tag']]);
    // The panel's servo buttons, by their data-sim.
    this.panelServos = { standard: servos.standard, pro: servos.pro, unknown: servos.unknown, remove: servos.none };
  }

  start() {
    const { core } = this;
    const { rig, servos } = this.constants.simulation;
    core.module._q_sim_start(rig, this.servo);
    $('#simulation').hidden = false;
    $('#simulation').addEventListener('click', (event) => {
      const action = event.target.dataset && event.target.dataset.sim;
      if (!action) return;
      if (action === 'plug' || action === 'unplug') {
        core.module._q_sim_plug(rig, action === 'plug' ? 1 : 0);
      } else {
        this.servo = action === 'exchange'
          ? (this.servo === servos.pro ? servos.standard : servos.pro)
          : this.panelServos[action];
        core.module._q_sim_servo(rig, this.servo);
      }
      this.refresh();
    });
    this.refresh();
    core.enqueue(() => this.arrival());
  }

  arrival() {
    return this.core.call('q_arrival', ['number'], [this.constants.arrival.simulated]);
  }

  // Plugging and unplugging reach the windows as the device controller's
  // notifications, after whatever runs now.
  plugged(plugged) {
    setTimeout(() => this.core.enqueue(() => (plugged ? this.arrival() : this.core.call('q_unplug'))));
    this.refresh();
  }

  refresh() {
    const plugged = this.core.module._q_sim_plugged(this.constants.simulation.rig) === 1;
    $('#simStatus').textContent = `Adapter ${plugged ? 'plugged in' : 'unplugged'}, ${this.names.get(this.servo)}.`;
  }
}
