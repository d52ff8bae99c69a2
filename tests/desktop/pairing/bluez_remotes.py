'''BlueZ as a Wii Remote's pairing meets it, for python-dbusmock.

python-dbusmock's bluez5 template, plus what its mock lacks for this: devices that discovery
hears (an inquiry result is an RSSI), a remote whose name comes late, the Bonded property of
BlueZ 5.70 and later, discovery shared with another program, a Pair that reads the device's
records (its Device ID as Modalias, its services as UUIDs, its class) before it answers, as
BlueZ 5.66 does, a Pair that asks the pairing's agent for a PIN, the agent asked to authorise a
service, and a way for the test to read the state the calls left (agents, discovery clients).
Everything else, and every call's log line, is the bluez5 template's.
'''

import dbus

from dbusmock import OBJECT_MANAGER_IFACE, mockobject
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 (its D-Bus methods become ours)
from dbusmock.templates import bluez5

BUS_NAME = bluez5.BUS_NAME
MAIN_OBJ = bluez5.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

TEST_IFACE = 'org.wiitarvo.Test'
DEVICE_IFACE = bluez5.DEVICE_IFACE
ADAPTER_IFACE = bluez5.ADAPTER_IFACE

HID_UUID = '00001124-0000-1000-8000-00805f9b34fb'
PNP_UUID = '00001200-0000-1000-8000-00805f9b34fb'
# What a Wii Remote's records say: its Device ID and the HID service.
REMOTE_MODALIAS = 'bluetooth:v057Ep0306d0600'


def load(mock, parameters):
    bluez5.load(mock, parameters)


def _device_path(adapter, address):
    return '/org/bluez/' + adapter + '/dev_' + address.replace(':', '_').upper()


@dbus.service.method(TEST_IFACE, in_signature='sssuas', out_signature='s')
def AddRemote(self, adapter, address, name, device_class, flags):
    '''A device as BlueZ lists it. name '' = not resolved yet. flags: "paired", "bonded",
    "unbonded" (Bonded false), "heard" (an RSSI, from a running discovery).'''
    path = _device_path(adapter, address)
    paired = 'paired' in flags
    records = {
        'Modalias': dbus.String(REMOTE_MODALIAS, variant_level=1),
        'UUIDs': dbus.Array([HID_UUID, PNP_UUID], signature='s', variant_level=1),
        'Class': dbus.UInt32(device_class, variant_level=1),
    }
    properties = {
        'Address': dbus.String(address, variant_level=1),
        'AddressType': dbus.String('public', variant_level=1),
        'Class': dbus.UInt32(device_class, variant_level=1),
        'Paired': dbus.Boolean(paired, variant_level=1),
        'Connected': dbus.Boolean(False, variant_level=1),
        'Trusted': dbus.Boolean(False, variant_level=1),
        'Blocked': dbus.Boolean(False, variant_level=1),
        'Adapter': dbus.ObjectPath('/org/bluez/' + adapter, variant_level=1),
        'LegacyPairing': dbus.Boolean(True, variant_level=1),
        'UUIDs': dbus.Array([], signature='s', variant_level=1),
    }
    # A device paired before had its records read then; one never paired has none yet.
    if paired:
        properties.update(records)
    if name:
        properties['Name'] = dbus.String(name, variant_level=1)
        properties['Alias'] = dbus.String(name, variant_level=1)
    if 'bonded' in flags or 'unbonded' in flags:
        properties['Bonded'] = dbus.Boolean('bonded' in flags, variant_level=1)
    if 'heard' in flags:
        properties['RSSI'] = dbus.Int16(-52, variant_level=1)

    self.AddObject(path, DEVICE_IFACE, properties, [
        ('CancelPairing', '', '', ''),
        ('Connect', '', '', Connect),
        ('Disconnect', '', '', bluez5.Disconnect),
        ('Pair', '', '', Pair),
    ])
    device = mockobject.objects[path]
    device.paired = paired
    device.connected = False
    device.records = records
    mockobject.objects['/'].EmitSignal(OBJECT_MANAGER_IFACE, 'InterfacesAdded', 'oa{sa{sv}}', [
        dbus.ObjectPath(path), {DEVICE_IFACE: properties}])
    return path


def Pair(device):
    '''Pairs, then reads the device's records and tells them before it answers, as BlueZ 5.66
    does (the template's Pair tells a phone's instead).'''
    if device.paired:
        raise dbus.exceptions.DBusException('Device already paired',
                                            name='org.bluez.Error.AlreadyExists')
    device.paired = True
    changed = dict(device.records)
    changed['Paired'] = dbus.Boolean(True, variant_level=1)
    if 'Bonded' in device.props[DEVICE_IFACE]:
        changed['Bonded'] = dbus.Boolean(True, variant_level=1)
    device.props[DEVICE_IFACE].update(changed)
    device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [
        DEVICE_IFACE, changed, []])


@dbus.service.method(TEST_IFACE, in_signature='osasu', out_signature='')
def Records(self, path, modalias, uuids, device_class):
    '''What Pair will read from the device: its Device ID (as BlueZ writes Modalias), its
    services and its class.'''
    mockobject.objects[path].records = {
        'Modalias': dbus.String(modalias, variant_level=1),
        'UUIDs': dbus.Array(uuids, signature='s', variant_level=1),
        'Class': dbus.UInt32(device_class, variant_level=1),
    }


@dbus.service.method(TEST_IFACE, in_signature='osos', out_signature='s')
def AskAuthorization(self, device_path, agent_bus_name, agent_path, uuid):
    '''BlueZ asks the agent whether the device may connect to the service (an incoming
    connection of a device that is not trusted): "granted", or the agent's error name.'''
    agent = dbus.SystemBus().get_object(agent_bus_name, agent_path)
    try:
        agent.AuthorizeService(dbus.ObjectPath(device_path), uuid,
                               dbus_interface='org.bluez.Agent1', timeout=10)
        return 'granted'
    except dbus.exceptions.DBusException as error:
        return error.get_dbus_name()


def Connect(device):
    '''The template's Connect, which keeps Connected in its own state only, and the property.'''
    bluez5.Connect(device)
    device.props[DEVICE_IFACE]['Connected'] = dbus.Boolean(True, variant_level=1)


@dbus.service.method(TEST_IFACE, in_signature='o', out_signature='')
def Hear(self, path):
    '''The running discovery hears the device: an inquiry result, an RSSI.'''
    device = mockobject.objects[path]
    device.props[DEVICE_IFACE]['RSSI'] = dbus.Int16(-48, variant_level=1)
    device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [
        DEVICE_IFACE, {'RSSI': dbus.Int16(-48, variant_level=1)}, []])


@dbus.service.method(TEST_IFACE, in_signature='os', out_signature='')
def Name(self, path, name):
    '''The device's name is resolved.'''
    device = mockobject.objects[path]
    changed = {'Name': dbus.String(name, variant_level=1),
               'Alias': dbus.String(name, variant_level=1)}
    device.props[DEVICE_IFACE].update(changed)
    device.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [
        DEVICE_IFACE, changed, []])


@dbus.service.method(TEST_IFACE, in_signature='', out_signature='as')
def Agents(self):
    '''The agents registered now.'''
    return dbus.Array([str(p) for p in mockobject.objects['/org/bluez'].agent_paths],
                      signature='s')


@dbus.service.method(TEST_IFACE, in_signature='s', out_signature='')
def ShareDiscovery(self, adapter):
    '''Another program's discovery runs on the adapter. BlueZ counts its clients' discoveries:
    the adapter discovers while any client's runs.'''
    obj = mockobject.objects['/org/bluez/' + adapter]
    obj.clients = 1
    obj.props[ADAPTER_IFACE]['Discovering'] = dbus.Boolean(True, variant_level=1)
    obj.AddMethods(ADAPTER_IFACE, [
        ('StartDiscovery', '', '', 'self.clients += 1'),
        ('StopDiscovery', '', '',
         'self.clients -= 1\n'
         'self.props["org.bluez.Adapter1"]["Discovering"] = dbus.Boolean(self.clients > 0, '
         'variant_level=1)'),
    ])


# The agent's answers to PairAsksAgent's request, by device: kept when the device is removed.
PIN_ANSWERS = {}


def _pair_asking_agent(device):
    agent = dbus.SystemBus().get_object(*device.agent)
    try:
        pin = agent.RequestPinCode(dbus.ObjectPath(device.path),
                                   dbus_interface='org.bluez.Agent1', timeout=10)
        PIN_ANSWERS[device.path] = 'pin ' + str(pin)
    except dbus.exceptions.DBusException as error:
        PIN_ANSWERS[device.path] = error.get_dbus_name()
        raise dbus.exceptions.DBusException('Authentication Rejected',
                                            name='org.bluez.Error.AuthenticationRejected')


@dbus.service.method(TEST_IFACE, in_signature='oso', out_signature='')
def PairAsksAgent(self, device_path, agent_bus_name, agent_path):
    '''Pair on this device asks the pairing's agent for a PIN, as BlueZ does when its Wii Remote
    plugin did not answer; the agent's answer is kept for PinAnswer.'''
    obj = mockobject.objects[device_path]
    obj.agent = (agent_bus_name, agent_path)
    PIN_ANSWERS[device_path] = ''
    obj.AddMethods(DEVICE_IFACE, [('Pair', '', '', _pair_asking_agent)])


@dbus.service.method(TEST_IFACE, in_signature='o', out_signature='s')
def PinAnswer(self, device_path):
    return PIN_ANSWERS.get(device_path, '')
